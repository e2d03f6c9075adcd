// One pass over a file's messages in real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/timing/focus_guard.h"
#include "velmora/core/timing/pause_presses.h"
#include "velmora/core/timing/play_clock.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {

enum class PassEnd {
    finished,         // the last message has been handed over
    end_requested,    // `end` was requested; nothing further was handed over
    handler_stopped,  // the handler gave false
};

// A message as the pass hands it over: with its track and the moment it fell due.
struct DueMessage {
    const MidiMessage& message;
    std::uint32_t track;              // its index in file.tracks()
    StopRequest::Clock::duration at;  // its due time from the tune's tick 0, at the pass's speed
};

// Moments between the messages that a handler has asked the pass to wake for: key events it
// put off. The pass waits for each moment before the next message due at or after it, and
// after the last message for all that are left. Moments count from the tune's tick 0 as
// DueMessage::at does, so a pause moves them later with the messages.
class WakeupsBetweenMessages {
public:
    virtual ~WakeupsBetweenMessages() = default;
    // The earliest moment waited for, from the tune's tick 0, or nothing.
    virtual std::optional<StopRequest::Clock::duration> next_wakeup() const = 0;
    // That moment has come; false ends the pass as a handler's false does.
    virtual bool wake(StopRequest::Clock::duration at) = 0;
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
    // Where given, the moment of the clock at which `start_at` falls due, in place of `lead_in`
    // after the call: a start at a moment of the system clock.
    std::optional<PlayClock::time_point> start_moment;
    // While given, a press pauses the pass: `on_pause` runs, nothing is handed over until the
    // next press, then `on_resume` runs and after `lead_in` the pass goes on where it stood,
    // every later due time (and wake-up) moved by the whole pause, lead-in included.
    const PausePresses* pause = nullptr;
    std::function<void()> on_pause;
    std::function<void()> on_resume;
    // While given, the keys go only to the game: the pass waits for the game before its
    // lead-in (`on_awaiting_game` as it begins to), asks for it again right before each moment
    // it hands over or wakes for, and is held while the game is away as by a press:
    // `on_focus_away` as the hold begins, `on_focus_back` as the game is in front again, then
    // `lead_in`. Under both holds the pass goes on once both have ended, `on_resume` or
    // `on_focus_back` told by the one that ended last.
    FocusGuard* focus = nullptr;
    std::function<void()> on_awaiting_game;
    std::function<void()> on_focus_away;
    std::function<void()> on_focus_back;
    // With `focus`: whether a hold of the focus alone keeps the tune's time, for players who
    // started together at a moment of the clock: when the game is back the pass goes on at once
    // at the moment of the tune reached by then, as a player who joins late, the messages due
    // meanwhile left out (`on_focus_away` lets go of the wake-ups); before the start the wait
    // for the game keeps `start_moment` too. A hold with a press of the chord moves the time
    // as without it.
    bool focus_keeps_time = false;
    // While given, called with the moment of the tune reached: `start_at` as the pass begins,
    // then at every whole second of the tune as it passes, also in a rest; not while paused.
    std::function<void(std::chrono::nanoseconds)> on_progress;
    // While given, woken for the moments it asks for between the messages.
    WakeupsBetweenMessages* wakeups = nullptr;
};

// Hands each message of file.play_order() to `on_message` when its due time comes, counted from
// the call on `clock`, against absolute deadlines so that lateness never adds up. The handler
// gives false to end the pass. An end request ends it at once, from any wait (a pause
// included), without handing over a further message or waking `wakeups` again.
PassEnd timed_pass(const MidiFile& file, StopRequest& end,
                   const std::function<bool(const DueMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options);

}  // namespace velmora
