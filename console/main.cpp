#include "command_options.h"
#include "elevated_start.h"
#include "live_input.h"
#include "menu_loop.h"
#include "velmora/platform/command_line.h"
#include "velmora/platform/key_input.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments = velmora::platform::program_arguments(argc, argv);
    if (velmora::asks_for_live_play(arguments)) {
        // Live play sends key events: it starts elevated like a normal start.
        return velmora::run_elevated(
            [&arguments]() -> int {
                velmora::platform::release_keys_on_termination();
                return velmora::run_live(arguments);
            },
            arguments);
    }
    if (!arguments.empty()) {
        // A report or a key sheet sends no key event, so it needs no administrator rights.
        return velmora::run_command_options(arguments);
    }
    return velmora::run_elevated([]() -> int {
        // Ctrl+C or closing the terminal ends the program; keys held at that moment are let go
        // at the system first.
        velmora::platform::release_keys_on_termination();
        velmora::console_main();
    });
}
