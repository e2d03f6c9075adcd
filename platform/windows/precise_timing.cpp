#include "velmora/platform/precise_timing.h"

#include <windows.h>
// timeapi.h uses the types of windows.h.
#include <timeapi.h>

namespace velmora::platform {

void use_precise_timers_on_this_thread() {
    // Windows sets timer resolution per process; 1 ms lets waits end within about a millisecond
    // of their deadline instead of the default 15.6 ms tick.
    static const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)raised;
}

// The standard wait serves, at the 1 ms resolution set above.
std::unique_ptr<InterruptibleWait> make_precise_wait() {
    return nullptr;
}

}  // namespace velmora::platform
