// One pass over a file's messages in real time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "end_request.h"
#include "midi_file.h"
#include "play_clock.h"

namespace velmora {

enum class PassEnd {
    finished,         // the last message has been handed over
    end_requested,    // `end` was requested; nothing further was handed over
    handler_stopped,  // the handler gave false
};

// A message as the pass hands it over: with its track and the moment it fell due.
struct DueMessage {
    const MidiMessage& message;
    std::uint32_t track;             // its index in file.tracks()
    EndRequest::Clock::duration at;  // its due time from the start of the pass, at its speed
};

// Moments between the messages that a handler has asked the pass to wake for: key events it
// put off. The pass waits for each moment before the next message due at or after it, and
// after the last message for all that are left.
class PassWakeups {
public:
    virtual ~PassWakeups() = default;
    // The earliest moment waited for, from the start of the pass, or nothing.
    virtual std::optional<EndRequest::Clock::duration> next_wakeup() const = 0;
    // That moment has come; false ends the pass as a handler's false does.
    virtual bool wake(EndRequest::Clock::duration at) = 0;
};

// Hands each message of file.play_order() to `on_message` when its due time comes, counted from
// the call on `clock`, against absolute deadlines so that lateness never adds up. Each due time
// is the message's seconds times `seconds_scale` (1 plays at the file's tempo, 0.5 twice as
// fast). The handler gives false to end the pass. An end request ends it at once, from any
// wait, without handing over a further message or waking `wakeups` again.
PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const DueMessage&)>& on_message, PlayClock& clock,
                   double seconds_scale = 1.0, PassWakeups* wakeups = nullptr);
PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message,
                   PlayClock& clock = steady_play_clock(), double seconds_scale = 1.0);

}  // namespace velmora
