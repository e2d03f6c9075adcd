// One pass over a file's messages in real time.
#pragma once

#include <functional>

#include "end_request.h"
#include "midi_file.h"
#include "play_clock.h"

namespace velmora {

enum class PassEnd {
    finished,         // the last message has been handed over
    end_requested,    // `end` was requested; nothing further was handed over
    handler_stopped,  // the handler gave false
};

// Hands each message of file.play_order() to `on_message` when its due time comes, counted from
// the call on `clock`, against absolute deadlines so that lateness never adds up. Each due time
// is the message's seconds times `seconds_scale` (1 plays at the file's tempo, 0.5 twice as
// fast). The handler gives false to end the pass. An end request ends it at once, from any
// wait, without handing over a further message.
PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message,
                   PlayClock& clock = steady_play_clock(), double seconds_scale = 1.0);

}  // namespace velmora
