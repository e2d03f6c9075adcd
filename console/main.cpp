#include "elevated_start.h"
#include "menu_loop.h"
#include "velmora/platform/key_input.h"

int main() {
    return velmora::run_elevated([]() -> int {
        // Ctrl+C or closing the terminal ends the program; keys held at that moment are let go
        // at the system first.
        velmora::platform::release_keys_on_termination();
        velmora::console_main();
    });
}
