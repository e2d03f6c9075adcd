// One XCB connection to the X display, used for nothing but XTEST key events.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "velmora/system_types/outcome.h"

namespace velmora::platform::x11 {

class XcbKeyboard {
public:
    // Connects to the display that DISPLAY names and checks for XTEST. Gives the keyboard, or
    // fails with what is missing (no DISPLAY, no server, no XTEST).
    static system_types::Result<std::unique_ptr<XcbKeyboard>> connect();

    ~XcbKeyboard();
    XcbKeyboard(const XcbKeyboard&) = delete;
    XcbKeyboard& operator=(const XcbKeyboard&) = delete;

    // Sends one key event for X keycode `keycode` to the window that has the focus, written to
    // the connection's socket at once; it does not wait for the server, so the keys of a chord
    // follow one another by a system call, not by a round trip. Once it has given true the
    // server gets the event even if our process ends at once. Gives false when the connection
    // is gone. Each press is noted in the own-press ledger (own_press_ledger.h).
    bool send_key(std::uint8_t keycode, bool down);

    // Waits for one reply from the server, so that every request sent before has been
    // processed. Gives false when the connection is gone.
    bool round_trip();

    // Grabs the server and asks it for the input focus: true, with the grab kept, when
    // `focus` has it; false, with no grab, when another window has it or the connection is
    // gone. While the grab is kept no other client is served, so the focus stays there.
    bool grab_server_while_focus_is(std::uint32_t focus);
    // Gives up the grab, written to the server at once.
    void ungrab_server();

    // The server's auto-repeat delay of the core keyboard as XKB reports it, in milliseconds;
    // 660 ms, the X server's default, when XKB does not answer.
    std::chrono::milliseconds read_repeat_delay();

    // True once the connection has failed; it stays failed.
    bool broken() const;

private:
    explicit XcbKeyboard(xcb_connection_t* connection) : connection_(connection) {}

    xcb_connection_t* connection_;
    bool xkb_ready_ = false;
};

}  // namespace velmora::platform::x11
