// The X server's raw key presses, which tell of presses that no grab sees.
//
// An X server drops a press of a key that is already down at the master keyboard, whichever
// slave device sends it (XKB's key processing refuses a second down that is not an
// auto-repeat), so it never reaches a grab; only the server's raw key event, made before
// that check, reports it. So the presses of the core keyboard are taken from its raw key
// events, on a connection of their own (raw events do not reach the client whose own grab is
// active), with the modifiers from XKB's state events; this process's own presses, which come
// from the same XTEST device as any other client's, are counted out with the own-press
// ledger. The raw presses of further master keyboards (a second seat) are only remembered:
// XKB does not report their modifiers here, so the grab's event of such a press decides.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "xcb_owners.h"

namespace velmora::platform::x11 {

class RawKeyPresses {
public:
    // Called for each raw press of the core keyboard that this process did not send, with
    // its keycode and the modifiers held at the time.
    using PressHandler = std::function<void(xcb_keycode_t keycode, std::uint16_t modifiers)>;

    // Listens, on a connection of its own to the display that DISPLAY names, to every master
    // keyboard's raw presses under `root`, to XInput's device changes and to XKB's state of
    // the core keyboard. Gives nothing when the server lacks XInput 2.1 or XKB.
    static std::unique_ptr<RawKeyPresses> listen(xcb_window_t root, PressHandler on_press);

    // Handles every event queued on the connection; gives whether there was one.
    bool take_events();

    // Whether the grab's press of `keycode` at server time `time` was pressed on another
    // master keyboard than the core one. False too when the server sent no raw press for it:
    // such a grab event is the server's auto-repeat of a chord held down.
    bool from_another_master(xcb_keycode_t keycode, xcb_timestamp_t time);

    // The connection's descriptor, to wait on; -1 once the connection is lost.
    int file_descriptor() const;

private:
    struct RawPress {
        xcb_keycode_t keycode;
        xcb_timestamp_t time;
        bool of_core_keyboard;  // taken, or counted out, as it came
    };

    RawKeyPresses(XcbConnection connection, PressHandler on_press)
        : connection_(std::move(connection)), on_press_(std::move(on_press)) {}

    bool select_events(xcb_window_t root);
    void handle_event(const xcb_generic_event_t& event);
    void handle_press(const xcb_input_raw_key_press_event_t& raw);
    const RawPress* press_at(xcb_keycode_t keycode, xcb_timestamp_t time) const;
    bool is_xtest_device(xcb_input_device_id_t device);

    XcbConnection connection_;
    PressHandler on_press_;
    std::uint8_t xinput_opcode_ = 0;
    std::uint8_t xkb_first_event_ = 0;
    xcb_input_device_id_t core_keyboard_ = 0;
    std::uint16_t core_modifiers_ = 0;                     // as XKB last reported them
    std::map<xcb_input_device_id_t, bool> xtest_devices_;  // which sources are XTEST devices
    // The latest raw presses of every master keyboard; the grab's event of the same press
    // carries the same keycode and server time.
    std::deque<RawPress> recent_;
};

}  // namespace velmora::platform::x11
