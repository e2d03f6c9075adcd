#include "velmora/platform/precise_timing.h"

#include <sys/prctl.h>

namespace velmora::platform {

void use_precise_timers_on_this_thread() {
    // The default slack of 50 µs delays every wake-up by about that much; 1 ns is the least.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// A condition variable's wait ends on a high-resolution timer already.
std::unique_ptr<InterruptibleWait> make_precise_wait() {
    return nullptr;
}

}  // namespace velmora::platform
