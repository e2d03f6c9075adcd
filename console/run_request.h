// What each request of the command line does.
#pragma once

#include "command_line.h"

namespace velmora {

// Runs `request` and gives the program's exit status: 0 when it was done; 1 when a file, the
// settings or a MIDI input failed it, with the reason printed; 2 for a usage error. The menu
// never returns.
int run_request(const ConsoleRequest& request);

}  // namespace velmora
