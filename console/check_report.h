// Velmora --check: how each file would be played under the settings in force, sending no key.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Prints the fit report of each file of `files`, or of every file in midi/ when it is empty,
// under the settings in force, each followed by its split among `players` when that is given;
// a file that cannot be read gets its "ERR:" line. Gives 0 when every file was read, else 1.
int run_check(const std::vector<std::string>& files, std::optional<int> players);

}  // namespace velmora
