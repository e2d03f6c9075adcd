// One pass over a file's messages in real time.
#pragma once

#include <chrono>
#include <functional>

#include "end_request.h"
#include "midi_file.h"
#include "pause_presses.h"
#include "play_clock.h"

namespace velmora {

enum class PassEnd {
    finished,         // the last message has been handed over
    end_requested,    // `end` was requested; nothing further was handed over
    handler_stopped,  // the handler gave false
};

// What a pass does besides handing messages over; the defaults hand every message over from
// the moment of the call.
struct PassOptions {
    // Each due time is the message's seconds times this: 1 plays at the file's tempo, 0.5
    // twice as fast.
    double seconds_scale = 1.0;
    // The moment of the tune (a due time, from its tick 0) where the pass begins: messages due
    // before it are not handed over, and the moment itself falls due `lead_in` after the call.
    std::chrono::nanoseconds start_at{0};
    std::chrono::nanoseconds lead_in{0};
    // While given, a press pauses the pass: `on_pause` runs, nothing is handed over until the
    // next press, then `on_resume` runs and after `lead_in` the pass goes on where it stood,
    // every later due time moved by the whole pause, lead-in included.
    const PausePresses* pause = nullptr;
    std::function<void()> on_pause;
    std::function<void()> on_resume;
    // While given, called with the moment of the tune reached: `start_at` as the pass begins,
    // then at every whole second of the tune as it passes, also in a rest; not while paused.
    std::function<void(std::chrono::nanoseconds)> on_progress;
};

// Hands each message of file.play_order() to `on_message` when its due time comes, counted from
// the call on `clock`, against absolute deadlines so that lateness never adds up. The handler
// gives false to end the pass. An end request ends it at once, from any wait (a pause
// included), without handing over a further message.
PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options);

// The same with only a clock and a scale.
PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message,
                   PlayClock& clock = steady_play_clock(), double seconds_scale = 1.0);

}  // namespace velmora
