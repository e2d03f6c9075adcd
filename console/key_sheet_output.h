// Velmora --keys: the keys that a play would strike, sending none.
#pragma once

#include <chrono>
#include <string>

namespace velmora {

// Prints the key sheet of the file at `path` from `start_at` into the tune, a line per moment
// ("0:01.250  z c"), under the settings in force. Gives 0, or 1 with the "ERR:" line when the
// file cannot be read.
int run_keys(const std::string& path, std::chrono::nanoseconds start_at);

}  // namespace velmora
