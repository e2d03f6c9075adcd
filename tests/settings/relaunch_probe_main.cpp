// Starts the way both programs do, with a main that only says where it runs and with which
// arguments. The tests build it with a stand-in for pkexec, so that a relaunch can be watched
// without one.
#include <filesystem>
#include <string>
#include <vector>

#include "elevated_start.h"
#include "platform_parts.h"
#include "velmora/core/text/console_text.h"
#include "velmora/platform/command_line.h"

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
    const std::vector<std::string> arguments = velmora::platform::program_arguments(argc, argv);
    return velmora::run_elevated(
        [&] {
            std::string line = "main：" + std::filesystem::current_path().u8string();
            for (const std::string& argument : arguments) {
                line += "｜" + argument;
            }
            velmora::print_line(line);
            return 0;
        },
        arguments);
}
