#include "command_options.h"
#include "elevated_start.h"
#include "live_input.h"
#include "menu_loop.h"
#include "platform_parts.h"
#include "velmora/platform/command_line.h"
#include "velmora/platform/key_input.h"

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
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
    const bool play_option = velmora::is_play_option(arguments);
    if (!arguments.empty() && !play_option) {
        // A report or a key sheet sends no key event, so it needs no administrator rights.
        return velmora::run_command_options(arguments);
    }
    if (play_option) {
        // A mistyped command line is told here, not in an elevated copy's console.
        if (int usage = velmora::check_play_option(arguments); usage != 0) {
            return usage;
        }
    }
    return velmora::run_elevated(
        [&]() -> int {
            // Ctrl+C or closing the terminal ends the program; keys held at that moment are let
            // go at the system first.
            velmora::platform::release_keys_on_termination();
            if (play_option) {
                return velmora::run_play_option(arguments);
            }
            velmora::console_main();
        },
        arguments);
}
