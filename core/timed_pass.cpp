#include "timed_pass.h"

#include <chrono>

namespace velmora {
namespace {

// The due time of a message from the pass's start, rounded to the clock's tick. Each deadline
// comes from the start alone, so neither rounding nor late wake-ups add up.
EndRequest::Clock::duration due_after_start(double seconds) {
    return std::chrono::round<EndRequest::Clock::duration>(std::chrono::duration<double>(seconds));
}

// Wakes `wakeups` for each moment up to `until` (all of them without it), in time order.
PassEnd wake_until(PassWakeups& wakeups, EndRequest& end, PlayClock& clock,
                   EndRequest::Clock::time_point start,
                   std::optional<EndRequest::Clock::duration> until) {
    for (auto next = wakeups.next_wakeup(); next && (!until || *next <= *until);
         next = wakeups.next_wakeup()) {
        if (!clock.wait_until(end, start + *next)) {
            return PassEnd::end_requested;
        }
        if (!wakeups.wake(*next)) {
            return PassEnd::handler_stopped;
        }
    }
    return PassEnd::finished;
}

}  // namespace

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const DueMessage&)>& on_message, PlayClock& clock,
                   double seconds_scale, PassWakeups* wakeups) {
    const EndRequest::Clock::time_point start = clock.now();
    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    while (order.next(due)) {
        const EndRequest::Clock::duration at = due_after_start(due.seconds * seconds_scale);
        if (wakeups) {
            if (PassEnd woken = wake_until(*wakeups, end, clock, start, at);
                woken != PassEnd::finished) {
                return woken;
            }
        }
        if (!clock.wait_until(end, start + at)) {
            return PassEnd::end_requested;
        }
        if (!on_message({file.message(due), due.track, at})) {
            return PassEnd::handler_stopped;
        }
    }
    return wakeups ? wake_until(*wakeups, end, clock, start, std::nullopt) : PassEnd::finished;
}

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message, PlayClock& clock,
                   double seconds_scale) {
    return timed_pass(
        file, end, [&on_message](const DueMessage& due) { return on_message(due.message); }, clock,
        seconds_scale);
}

}  // namespace velmora
