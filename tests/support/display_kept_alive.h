// An X server resets when its last client leaves and refuses connections meanwhile (unless it
// runs with -noreset). A test program holds one connection from first to last, so that neither
// it nor the programs it starts meet a reset between two of its cases.
#pragma once

#include <xcb/xcb.h>

namespace velmora::testing {

class DisplayKeptAlive {
public:
    // Connects to the display that DISPLAY names, trying again for a while when the server is
    // in the middle of a reset; holds nothing when DISPLAY is not set.
    DisplayKeptAlive();
    ~DisplayKeptAlive();
    DisplayKeptAlive(const DisplayKeptAlive&) = delete;
    DisplayKeptAlive& operator=(const DisplayKeptAlive&) = delete;

private:
    xcb_connection_t* connection_ = nullptr;
};

}  // namespace velmora::testing
