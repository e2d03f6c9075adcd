#include "command_line.h"
#include "elevated_start.h"
#include "platform_parts.h"
#include "run_request.h"
#include "velmora/platform/command_line.h"
#include "velmora/platform/key_input.h"

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
    std::vector<std::string> arguments = velmora::platform::program_arguments(argc, argv);
    const velmora::CommandLine command_line = velmora::read_command_line(arguments);
    if (!command_line.elevated) {
        return velmora::run_request(command_line.request);
    }
    return velmora::run_elevated(
        [&command_line]() -> int {
            // Ctrl+C or closing the terminal ends the program; keys held at that moment are let
            // go at the system first.
            velmora::platform::release_keys_on_termination();
            return velmora::run_request(command_line.request);
        },
        arguments);
}
