#include "velmora/platform/clock_state.h"

namespace velmora::platform {

// The Windows time service keeps its state to itself: GetSystemTimeAdjustment says only
// whether the system adjusts the clock's rate, not whether the service has synchronised it.
std::optional<ClockState> system_clock_state() {
    return std::nullopt;
}

}  // namespace velmora::platform
