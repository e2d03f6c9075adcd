// A window that takes the input focus and prints every key event it gets, one line each:
//   press <keycode> <server time, ms> <ms since ready> <modifier state>
//   release <keycode> <server time, ms> <ms since ready> <modifier state>
// after a first line "ready" once the window has the focus. Runs until its input ends.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "x11_key_logger.h"

namespace {

std::mutex output_mutex;

void print_line(const std::string& line) {
    std::lock_guard lock(output_mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    try {
        const auto started = std::chrono::steady_clock::now();
        velmora::testing::X11KeyLogger logger([started](const velmora::testing::LoggedKey& key) {
            auto since_ready =
                std::chrono::duration_cast<std::chrono::milliseconds>(key.received_at - started);
            print_line(std::string(key.down ? "press " : "release ") + std::to_string(key.keycode) +
                       " " + std::to_string(key.server_time_ms) + " " +
                       std::to_string(since_ready.count()) + " " + std::to_string(key.modifiers));
        });
        print_line("ready");
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
