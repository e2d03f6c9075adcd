// Velmora --check: how each file would be played under the settings in force, sending no key.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// Prints the fit report of each file of `files`, or of every file in midi/ when it is empty,
// under the settings in force; a file that cannot be read gets its "ERR:" line. Gives 0 when
// every file was read, else 1.
int run_check(const std::vector<std::string>& files);

}  // namespace velmora
