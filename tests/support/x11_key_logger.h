// A window on the X display that takes the input focus and logs every key event it gets, the
// way the game's window would see the keys that Velmora sends.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

namespace velmora::testing {

struct LoggedKey {
    bool down;
    std::uint8_t keycode;
    std::uint32_t server_time_ms;  // the X server's timestamp of the event
    std::chrono::steady_clock::time_point received_at;
    std::uint16_t modifiers = 0;  // the event's modifier and button state (XCB_MOD_MASK_…)
};

// Just the key and its direction, for comparing with an expected table.
struct KeyStroke {
    bool down;
    std::uint8_t keycode;

    bool operator==(const KeyStroke& other) const {
        return down == other.down && keycode == other.keycode;
    }
};

std::ostream& operator<<(std::ostream& out, const KeyStroke& stroke);

std::vector<KeyStroke> strokes_of(const std::vector<LoggedKey>& keys);

// The keycodes of the key-downs among `keys`, in order.
std::vector<std::uint8_t> key_downs(const std::vector<LoggedKey>& keys);

// The keycodes that the X server of DISPLAY holds down at this moment, whoever pressed them.
// Throws std::runtime_error when the server cannot be asked.
std::set<std::uint8_t> keys_down_at_server();

// Releases through XTEST every key that DISPLAY's server holds down, so that a test that
// failed by leaving one down does not fail the tests after it as well.
void release_keys_left_down();

// Gives the input focus to `window` from a client of its own, the way a window manager or a
// click does, and returns once the server has moved it.
void give_focus(xcb_window_t window);

// The auto-repeat delay of the core keyboard of DISPLAY's server, in milliseconds, read
// through XKB. Throws std::runtime_error when the server cannot be asked.
std::chrono::milliseconds repeat_delay_at_server();

class X11KeyLogger {
public:
    // Connects to the display that DISPLAY names, maps a window and waits until it has the
    // input focus. `on_key`, if given, is called on the logger's thread for every event.
    // Throws std::runtime_error saying which step failed.
    explicit X11KeyLogger(std::function<void(const LoggedKey&)> on_key = {});
    ~X11KeyLogger();
    X11KeyLogger(const X11KeyLogger&) = delete;
    X11KeyLogger& operator=(const X11KeyLogger&) = delete;

    // Every key event received so far, in the order of arrival.
    std::vector<LoggedKey> events() const;

    // Waits until `count` events have arrived or `timeout` has passed; gives all received.
    std::vector<LoggedKey> wait_for_events(std::size_t count,
                                           std::chrono::milliseconds timeout) const;

    // Waits until an event equal to `stroke` has arrived or `timeout` has passed; gives all
    // received.
    std::vector<LoggedKey> wait_for_stroke(KeyStroke stroke,
                                           std::chrono::milliseconds timeout) const;

    // True while the logger's window has the input focus.
    bool has_focus() const;

    // The logger's window, for a test that moves the focus to it.
    xcb_window_t window() const { return window_; }

private:
    void take_focus();
    void read_events();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    std::function<void(const LoggedKey&)> on_key_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<LoggedKey> events_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

}  // namespace velmora::testing
