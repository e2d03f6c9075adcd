// Velmora --play: one file played without the menu, sending its keys to the focused window.
#pragma once

#include <chrono>
#include <string>

namespace velmora {

// Plays the file at `path` from `start_at` into the tune under the settings in force, as the
// menu would. Gives 0 when the play ended with the file, 1 with the "ERR:" line when it could
// not be played.
int run_play(const std::string& path, std::chrono::nanoseconds start_at);

}  // namespace velmora
