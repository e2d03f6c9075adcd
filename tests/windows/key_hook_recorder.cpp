// Records the key events that reach a low-level keyboard hook while another program plays.
//   key_hook_recorder <count> <seconds>
// Prints "ready" once the hook is in place, then waits for <count> events or <seconds>,
// prints one line per event ("0x10 down") and exits with 0 when all <count> arrived.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "low_level_key_hook.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: key_hook_recorder <count> <seconds>\n";
        return 2;
    }
    const auto count = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
    const std::chrono::seconds limit(std::strtol(argv[2], nullptr, 10));

    // Plain line ends, whatever reads the lines.
    _setmode(_fileno(stdout), _O_BINARY);

    velmora::testing::LowLevelKeyHook hook;
    if (!hook.installed()) {
        std::cerr << "the low-level keyboard hook could not be installed\n";
        return 2;
    }
    std::cout << "ready" << std::endl;
    auto keys = hook.wait_for(count, limit);
    for (const velmora::testing::HookedKey& key : keys) {
        std::cout << key << '\n';
    }
    std::cout << std::flush;
    return keys.size() >= count ? 0 : 1;
}
