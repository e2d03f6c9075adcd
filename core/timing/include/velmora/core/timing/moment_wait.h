// A wait for a moment of the system clock, which time synchronisation may step while it lasts:
// players on several computers, each waiting for the same moment, start together.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "velmora/core/timing/play_clock.h"

namespace velmora {

using SystemTime = std::chrono::system_clock::time_point;

// The system clock as the wait reads it; a test gives one of its own that it steps at will.
class SystemClock {
public:
    virtual ~SystemClock() = default;
    virtual SystemTime now() const = 0;
};

// std::chrono::system_clock itself.
const SystemClock& real_system_clock();

// The longest the wait sleeps without reading the system clock again.
inline constexpr std::chrono::seconds longest_system_clock_gap{1};

// Waits on `steady` until the system clock, read through `system` at least once a second and
// followed when it is stepped, stands `before` short of `moment`. Gives the moment of `steady`
// at which the system clock shows `moment` (by its last reading), or nothing as soon as `end`
// asks the play to end. Calls `countdown` with the whole seconds left before `moment` (rounded
// up) each time they change, the first time at once.
std::optional<PlayClock::time_point> wait_for_moment(
    PlayClock& steady, const SystemClock& system, StopRequest& end, SystemTime moment,
    std::chrono::nanoseconds before, const std::function<void(std::chrono::seconds)>& countdown);

// The countdown's text for `left` whole seconds: "合奏倒计时：0:12", from an hour "1:02:03".
std::string countdown_text(std::chrono::seconds left);

// What is said of the system clock before a countdown: synchronised with its estimated error
// when the system knows one, or not synchronised.
std::string clock_state_text(bool synchronised,
                             std::optional<std::chrono::microseconds> estimated_error);

}  // namespace velmora
