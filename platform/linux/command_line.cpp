#include "velmora/platform/command_line.h"

namespace velmora::platform {

// The arguments are bytes as they came; names on Linux are UTF-8 by convention.
std::vector<std::string> program_arguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

}  // namespace velmora::platform
