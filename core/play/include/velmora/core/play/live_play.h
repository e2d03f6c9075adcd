// Live play: the notes of a MIDI input struck on the instrument the moment they arrive, with
// the same fitting of notes to keys as a file's play.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "velmora/core/play/play_report.h"
#include "velmora/core/timing/pause_presses.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {

// One note-on or note-off as it arrived: status, note, velocity.
struct LiveMessage {
    std::array<std::uint8_t, 3> bytes{};
    std::chrono::steady_clock::time_point arrived;
};

// The messages of an input on their way from the input's thread to the thread that strikes.
// The striking thread sleeps in wait() until one is delivered: no polling, no period.
class LiveInbox {
public:
    enum class Next { message, lost, interrupted, due, nudged };

    // Any thread. Keeps note-ons and note-offs; every other message (controllers and pedals,
    // pitch bend, clock, sysex) is dropped here.
    void deliver(const std::uint8_t* bytes, std::size_t size,
                 std::chrono::steady_clock::time_point arrived);
    // Any thread: the input has gone away. Messages delivered before it are still handed on.
    void report_loss();
    // Any thread: wait() gives `interrupted` from now on, before any message still queued.
    void interrupt();
    // Any thread: wait() gives `nudged` once, after the messages delivered before it, so
    // that the striking thread looks at what changed (a press of the pause chord, a move of
    // the focus) where it happened among the notes.
    void nudge();

    // Waits for the next message (into `message`), the loss, an interrupt, a nudge, or
    // `deadline` when there is one (then `due`).
    Next wait(LiveMessage& message,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

private:
    // A message, or a nudge in its place.
    struct Queued {
        LiveMessage message;
        bool nudge = false;
    };

    std::mutex mutex_;
    std::condition_variable woken_;
    std::deque<Queued> queued_;
    bool lost_ = false;
    bool interrupted_ = false;
};

// The base octave of live play: lowest_pitch_name, or 4 (z = C4, middle C) when it is -1.
int live_base_note();

enum class LiveEnd {
    input_lost,  // the input went away
    stopped,     // a graceful stop was requested ("停止演奏！" said)
    ended,       // an end at once was requested
};

// What live play may add to striking every note as it comes; the defaults add nothing.
struct LiveOptions {
    // Presses of the pause chord: a press lets every held key go and strikes nothing until
    // the next press ("暂停演奏", "继续演奏").
    PausePresses* pause = nullptr;
    // Keys only to the game, as in a file's play (PlayOptions::focus_guard): notes that come
    // before the focus has moved from the window focused at the start to another program's
    // ("请切换到游戏窗口"), or while it is away from that game, strike nothing; every held key
    // is let go as it leaves ("焦点离开游戏窗口，暂停演奏"); "回到游戏窗口，继续演奏" as it
    // comes back. The focus is asked again right before each key-down.
    bool focus_guard = false;
};

// The options that the settings in force give live play: the focus guard when focus_guard is
// on. The pause chord's presses are the caller's.
LiveOptions live_options_in_force();

// Builds note_map for live_base_note(), then, for each message of `inbox` as it comes,
// strikes the keys that a file's note would reach: get_note under transpose and
// play_percussion, a note-on releasing its key first when it is held, a note-on of velocity 0
// and a note-off releasing; with frame_ms, through the frame step of a file's play, timed from
// the start of live play. Ends when the input is lost, at an end at once, or at the first
// message or put-off key event after a graceful stop was requested (one asked for before live
// play began is withdrawn); every key still held is released then, however it ended. Interrupts
// `inbox` when `end` is requested. `options` add the pause chord and the focus guard.
LiveEnd live_play(LiveInbox& inbox, StopRequest& end, PlayReport& report,
                  const LiveOptions& options = LiveOptions{});

}  // namespace velmora
