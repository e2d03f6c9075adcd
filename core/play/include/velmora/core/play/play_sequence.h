// One play of a MIDI file on the instrument, from opening it to its last message.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "velmora/core/play/play_report.h"
#include "velmora/core/play/timed_start.h"
#include "velmora/core/timing/pause_presses.h"
#include "velmora/core/timing/play_clock.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {

// The wait between building note_map and the file's first due time.
inline constexpr std::chrono::seconds lead_in_wait{1};

// A play on the system's keyboard: the console's, with a ConsoleReport, or the player
// thread's, whose report tells the window too. It runs in real time, unless a test hands it a
// clock that jumps from moment to moment.
struct KeyboardPlay {
    PlayReport& report;
    PlayClock& clock = steady_play_clock();
};

// What a play may add to playing its file once from the start; the defaults add nothing.
struct PlayOptions {
    // The moment of the tune where the play begins (at the play's speed, from its tick 0):
    // notes due before it are not struck, those held at it neither, and it falls due after the
    // lead-in. Tempo changes before it count all the same.
    std::chrono::nanoseconds start_at{0};
    // How many times the file is played, each round from `start_at` after its own lead-in;
    // 0 plays it until the play is stopped or ended.
    int rounds = 1;
    // Presses of the pause chord: every held key let go, "暂停演奏", nothing struck until the
    // next press, "继续演奏", the lead-in, and the play goes on where it stood.
    const PausePresses* pause = nullptr;
    // Whether a play on the keyboard sends its keys only to the game: it waits for the focus
    // to move from the window focused at its start to another program's, the game, saying
    // "请切换到游戏窗口"; it pauses as the focus leaves the game ("焦点离开游戏窗口，暂停演奏",
    // every held key let go) and goes on as after the pause chord once the game is in front
    // again ("回到游戏窗口，继续演奏"); and right before the key-downs of each moment it asks
    // the system again, so that no key-down goes to another window. With a timed start the
    // focus keeps the time: nothing is struck while the game is away, and once it is back the
    // play goes on at once where the tune stands by then, with the players who started with it.
    bool focus_guard = false;
    // Whether the report is told how far the tune has come: as each round begins, at each
    // whole second of the tune, and at the round's end (played == length).
    bool progress = false;
    // A start at a moment of the system clock: after the countdown, the first round's start_at
    // falls due at that moment, the lead-in being the time left before it (see
    // wait_for_timed_start for a moment that has passed); later rounds have a lead-in of their
    // own.
    std::optional<TimedStart> timed_start;
};

// The options that the settings in force give a play of the file at `path`: repeat_count
// rounds (the tune's own, when it has one), progress reports when show_progress is on, and
// the focus guard when focus_guard is on.
PlayOptions play_options_in_force(const std::string& path);

// Plays the file at `path`: opens it and the key input, prints the split line, chooses the base
// octave, builds note_map, waits 1 s (with a timed start, until its moment), then presses and
// releases keys as the messages fall due.
// The settings transpose, auto_transpose, play_percussion, speed_percent, channels and tracks
// change which notes are read and when, and frame_ms moves key events that a game reading its
// keys once a frame would miss (key_frames.h); with auto_transpose the report is told the
// chosen shift after the split line. They are those in force for the tune: configure with the
// tune's own choices in place (tune_choices.h), read once as the play begins.
// A graceful stop of `end` (one asked for before the play began is withdrawn) stops the play
// at the next message, or between the keys of a note, with its text; an end at once ends it
// at once, with no further key event and no text. Throws when the file cannot be played, and
// before the split line when the play would be refused (play_refusal_text) (std::exception,
// what() in Chinese).
void play_sequence(const std::string& path, StopRequest& end, const KeyboardPlay& play,
                   const PlayOptions& options = PlayOptions{});

}  // namespace velmora
