// Records the key events that reach a low-level keyboard hook while another program plays.
//   key_hook_recorder <count> <seconds> [times]
// Prints "ready" once the hook is in place, then waits for <count> events or <seconds>,
// prints one line per event ("0x10 down", with "times" also "at 0.250" seconds after the first
// event) and exits with 0 when all <count> arrived.
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>

#include "low_level_key_hook.h"

int main(int argc, char** argv) {
    const bool with_times = argc == 4 && std::string(argv[3]) == "times";
    if (argc != 3 && !with_times) {
        std::cerr << "usage: key_hook_recorder <count> <seconds> [times]\n";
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
        std::cout << key;
        if (with_times) {
            std::cout << " at " << std::fixed << std::setprecision(3)
                      << key.seconds - keys.front().seconds;
        }
        std::cout << '\n';
    }
    std::cout << std::flush;
    return keys.size() >= count ? 0 : 1;
}
