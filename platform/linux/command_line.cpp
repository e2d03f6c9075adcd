#include "velmora/platform/command_line.h"

#include <string_view>

#include "relaunch_mark.h"

namespace velmora::platform {

// The arguments are bytes as they came; names on Linux are UTF-8 by convention.
std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    // The copy that an installed program's elevated start made has the relaunch mark and a
    // folder first.
    int first = 1;
    if (argc >= 3 && std::string_view(argv[1]) == linux_system::relaunch_mark) {
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

}  // namespace velmora::platform
