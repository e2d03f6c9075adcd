// What the system knows of how well its clock keeps to true time, said before a start at a
// moment of the clock.
#pragma once

#include <chrono>
#include <optional>

namespace velmora::platform {

struct ClockState {
    bool synchronised = false;
    // The system's own estimate of its clock's error, when it keeps one.
    std::optional<std::chrono::microseconds> estimated_error;
};

// Linux: the kernel's time-keeping state from adjtimex(), which a time service (chrony,
// systemd-timesyncd, ntpd) keeps: synchronised or not, and the estimated error it set.
// Windows: nothing, as no documented call tells a program whether its time service has
// synchronised the clock or how well. Nothing too when the system refuses to say.
std::optional<ClockState> system_clock_state();

}  // namespace velmora::platform
