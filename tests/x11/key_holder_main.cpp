// Presses one key through the platform layer and then ends in the way its argument says, for
// the tests that check that no key stays down at the X server after our process has gone:
//   key_holder exit     presses z, prints "pressed" and returns from main at once;
//   key_holder strike   installs the termination handling, presses z, prints "pressed" and
//                       strikes z again every 200 ms, so that it is down whenever a signal
//                       comes, until the process is ended.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform_parts.h"
#include "velmora/core/play/instrument.h"
#include "velmora/platform/key_input.h"

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "exit" && mode != "strike") {
        std::fprintf(stderr, "usage: key_holder exit|strike\n");
        return 2;
    }
    if (mode == "strike") {
        velmora::platform::release_keys_on_termination();
    }
    if (velmora::system_types::Outcome opened = velmora::platform::open_key_input(); !opened.ok()) {
        std::fprintf(stderr, "%s\n", opened.reason().c_str());
        return 1;
    }
    const std::uint16_t z = velmora::vk.at('z');
    velmora::press_key(z);
    std::puts("pressed");
    std::fflush(stdout);
    if (mode == "exit") {
        return 0;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        velmora::press_key(z);
    }
}
