// A play that starts at a moment of the system clock, so that players on several computers who
// wait for the same moment start one tune together.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "velmora/core/timing/moment_wait.h"
#include "velmora/core/timing/play_clock.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {

struct TimedStart {
    SystemTime moment;
    // The system clock that the wait follows; a test's own that it steps.
    const SystemClock* system_clock = &real_system_clock();
    // Called with the whole seconds left before the moment (rounded up) each time they change,
    // the first time at once; may be empty.
    std::function<void(std::chrono::seconds)> countdown;
};

// How long before the moment the key input is woken: time for the round trip, and too short
// for an X server to fall idle again.
inline constexpr std::chrono::milliseconds key_input_wake_ahead{40};

// Where the first round of a timed start begins: the moment of the play's clock, and the
// moment of the tune (a due time, from its tick 0) that falls due then.
struct TimedStartPoint {
    PlayClock::time_point at;
    std::chrono::nanoseconds start_at;
};

// Counts down to `start.moment` on `clock`, following the system clock when it is stepped,
// and wakes the key input key_input_wake_ahead before the moment. Gives the moment of `clock`
// at which the system clock shows `start.moment`, with `start_at` due then; when that has
// passed already (the clock was stepped past it, or it came while the play got ready), the
// moment of the tune reached by now, due at once, so that the player joins the others where
// they are. Nothing as soon as `end` asks for an end at once.
std::optional<TimedStartPoint> wait_for_timed_start(const TimedStart& start,
                                                    std::chrono::nanoseconds start_at,
                                                    PlayClock& clock, StopRequest& end);

}  // namespace velmora
