#include "timed_pass.h"

#include <chrono>

namespace velmora {
namespace {

// The due time of a message: the pass's start plus its seconds, rounded to the clock's tick.
// Each deadline comes from the start alone, so neither rounding nor late wake-ups add up.
EndRequest::Clock::time_point deadline_of(EndRequest::Clock::time_point start, double seconds) {
    return start +
           std::chrono::round<EndRequest::Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message, PlayClock& clock,
                   double seconds_scale) {
    const EndRequest::Clock::time_point start = clock.now();
    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    while (order.next(due)) {
        if (!clock.wait_until(end, deadline_of(start, due.seconds * seconds_scale))) {
            return PassEnd::end_requested;
        }
        if (!on_message(file.message(due))) {
            return PassEnd::handler_stopped;
        }
    }
    return PassEnd::finished;
}

}  // namespace velmora
