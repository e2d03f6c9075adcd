// The kernel's account of the system clock, as a time service keeps it.
#include "velmora/platform/clock_state.h"

#include <gtest/gtest.h>

namespace velmora::platform {
namespace {

TEST(ClockState, TheKernelSaysWhetherTheClockIsSynchronisedAndWithWhatError) {
    std::optional<ClockState> state = system_clock_state();
    ASSERT_TRUE(state);
    // An error is said only of a synchronised clock, and the kernel's is below a second where
    // a time service keeps it.
    EXPECT_EQ(state->estimated_error.has_value(), state->synchronised);
    if (state->estimated_error) {
        EXPECT_GE(state->estimated_error->count(), 0);
    }
}

}  // namespace
}  // namespace velmora::platform
