#include "timed_pass.h"

#include <chrono>

namespace velmora {

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message) {
    const EndRequest::Clock::time_point start = EndRequest::Clock::now();
    for (const ScheduledMessage& due : file.schedule()) {
        auto deadline = start + std::chrono::duration_cast<EndRequest::Clock::duration>(
                                    std::chrono::duration<double>(due.seconds));
        if (!end.wait_until(deadline)) {
            return PassEnd::end_requested;
        }
        if (!on_message(file.message(due))) {
            return PassEnd::handler_stopped;
        }
    }
    return PassEnd::finished;
}

}  // namespace velmora
