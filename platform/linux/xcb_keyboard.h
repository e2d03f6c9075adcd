// One XCB connection to the X display, used for nothing but XTEST key events.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "velmora/platform/outcome.h"

namespace velmora::platform::x11 {

class XcbKeyboard {
public:
    // Connects to the display that DISPLAY names and checks for XTEST. Gives the keyboard, or
    // fails with what is missing (no DISPLAY, no server, no XTEST).
    static Result<std::unique_ptr<XcbKeyboard>> connect();

    ~XcbKeyboard();
    XcbKeyboard(const XcbKeyboard&) = delete;
    XcbKeyboard& operator=(const XcbKeyboard&) = delete;

    // Sends one key event for X keycode `keycode` to the window that has the focus, written to
    // the connection's socket at once; it does not wait for the server, so the keys of a chord
    // follow one another by a system call, not by a round trip. Once it has given true the
    // server gets the event even if our process ends at once. Gives false when the connection
    // is gone. Each press is noted among this process's own presses (below).
    bool send_key(std::uint8_t keycode, bool down);

    // Waits for one reply from the server, so that every request sent before has been
    // processed. Gives false when the connection is gone.
    bool round_trip();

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

// This process's own key presses on their way through the X server. XTEST presses of every
// client come from the same device, so a listener to the server's raw key events can tell
// the presses that this process typed from a user's (or another program's) only by counting:
// each press sent here is noted before it is sent, and the listener takes one off for every
// raw press of that key from an XTEST device. A note that no raw event ever answers (the
// server drops a press of a key already down when auto-repeat is off for it) lapses after
// own_press_lapse.
constexpr std::chrono::milliseconds own_press_lapse{1000};

void note_own_press(std::uint8_t keycode);
void withdraw_own_press(std::uint8_t keycode);

// True, and the note taken off, when a press of `keycode` sent by this process within the
// last own_press_lapse has not been taken yet.
bool take_own_press(std::uint8_t keycode);

}  // namespace velmora::platform::x11
