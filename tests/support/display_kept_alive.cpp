/*
 * Holds one X connection for the object's life when DISPLAY is set. It retries every 20 ms for up
 * to five seconds while connecting fails.
 */
#include "display_kept_alive.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace velmora::testing {

DisplayKeptAlive::DisplayKeptAlive() {
    if (std::getenv("DISPLAY") == nullptr) {
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // xcb_connect gives a connection object even when it fails, so the error is checked and
        // the object disconnected before each retry. At the deadline the failed one is kept and
        // freed by the destructor.
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_) == 0 ||
            std::chrono::steady_clock::now() > deadline) {
            return;
        }
        xcb_disconnect(connection_);
        connection_ = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DisplayKeptAlive::~DisplayKeptAlive() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

}  // namespace velmora::testing
