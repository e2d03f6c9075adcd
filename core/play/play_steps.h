// The steps that a file's play and live play share: sending a note's key events, letting go
// of every key held, and the texts of a pause and of the game's focus.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_plan.h"
#include "velmora/core/play/play_report.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {

// The texts of a press of the pause chord, as it pauses a play and as it lets it go on.
inline constexpr std::string_view paused_text = "暂停演奏";
inline constexpr std::string_view resumed_text = "继续演奏";

// The texts of a play whose keys go only to the game: while it waits for the game to come to
// the front, as the focus leaves the game and as it comes back.
inline constexpr std::string_view awaiting_game_text = "请切换到游戏窗口";
inline constexpr std::string_view focus_left_text = "焦点离开游戏窗口，暂停演奏";
inline constexpr std::string_view focus_back_text = "回到游戏窗口，继续演奏";

// Tells `report` the play's `text`; after an end at once the player says nothing more.
void report_play_text(StopRequest& end, PlayReport& report, std::string_view text);

// True until a graceful stop of `end` is requested; then reports `stop_text` and gives false.
bool still_running(StopRequest& end, PlayReport& report, std::string_view stop_text);

enum class NoteStep {
    played,   // every candidate's key events went out
    stopped,  // `may_go_on` said no before a candidate
    ended,    // an end at once was requested
};

// Sends `events` through press_key and release_key unless an end at once has been requested;
// gives false then, and nothing is sent.
bool send_key_events(StopRequest& end, const std::vector<KeyEvent>& events);

// Sends the key events of one note candidate by candidate, asking `may_go_on` before each.
NoteStep send_note_keys(StopRequest& end, const NoteKeys& keys,
                        const std::function<bool()>& may_go_on);

// Lets go of every key that pressed_key holds.
void release_held_keys();

}  // namespace velmora
