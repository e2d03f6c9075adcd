// The console edition's command-line options: a fit report and a key sheet, neither of which
// sends a key event.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// Runs the options in `arguments` (at least one) and gives the exit status: 0 when every file
// was read, 1 when a file or the settings could not be, 2 for options it does not know.
int run_command_options(const std::vector<std::string>& arguments);

}  // namespace velmora
