#include "velmora/platform/clock_state.h"

#include <sys/timex.h>

namespace velmora::platform {

std::optional<ClockState> system_clock_state() {
    timex reading{};  // modes 0: read only, which needs no privilege
    const int state = adjtimex(&reading);
    if (state == -1) {
        return std::nullopt;
    }
    ClockState clock;
    // TIME_ERROR: the kernel holds the clock unsynchronised (STA_UNSYNC, set until a time
    // service clears it and again when it stops reporting).
    clock.synchronised = state != TIME_ERROR && (reading.status & STA_UNSYNC) == 0;
    if (clock.synchronised) {
        clock.estimated_error = std::chrono::microseconds(reading.esterror);
    }
    return clock;
}

}  // namespace velmora::platform
