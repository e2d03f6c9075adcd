// The arguments that the program was started with.
#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

// The arguments after the program's own name, as UTF-8 text. `argc` and `argv` are main's; on
// Windows they are passed over for the system's UTF-16 command line, which holds every name
// whatever the code page.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace velmora::platform
