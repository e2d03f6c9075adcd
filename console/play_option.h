// Velmora --play: one file played without the menu, sending its keys to the focused window.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velmora {

// Plays the file at `path` from `start_at` into the tune under the settings in force, as the
// menu would; with `at_time_of_day` (from midnight, local time) the tune starts at that time
// today, after the clock's state and a countdown. With tune_hotkeys set, the stop chord ends
// the play and a tune's chord plays that tune of midi/ in place of the one that plays. Gives
// 0 when the last tune played ended with its file or was stopped, 1 with the "ERR:" line when
// a tune could not be played or the time has passed or lies more than 24 h ahead.
int run_play(const std::string& path, std::chrono::nanoseconds start_at,
             std::optional<std::chrono::milliseconds> at_time_of_day);

}  // namespace velmora
