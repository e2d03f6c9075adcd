/*
 * Waits for a timed start's moment, wakes key input, and gives both the clock time and the point
 * in the tune at which the play begins.
 */
#include "velmora/core/play/timed_start.h"

#include "velmora/core/play/key_output.h"

namespace velmora {

std::optional<TimedStartPoint> wait_for_timed_start(const TimedStart& start,
                                                    std::chrono::nanoseconds start_at,
                                                    PlayClock& clock, StopRequest& end) {
    std::optional<PlayClock::time_point> at_moment = wait_for_moment(
        clock, *start.system_clock, end, start.moment, key_input_wake_ahead, start.countdown);
    // An unfinished wait, or an end requested before key input is woken, gives no start.
    if (!at_moment || !end.unless_requested(wake_key_input)) {
        return std::nullopt;
    }
    const PlayClock::time_point now = clock.now();
    // For example, with the moment 200 ms past and `start_at` at 5 s, the play begins now at 5.2 s
    // into the tune.
    if (*at_moment < now) {
        // Struck now, the notes due since the moment would all sound at once, late.
        return TimedStartPoint{now, start_at + (now - *at_moment)};
    }
    return TimedStartPoint{*at_moment, start_at};
}

}  // namespace velmora
