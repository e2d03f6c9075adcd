/*
 * Drives the X display through XCB for key tests. Connections retry while a resetting server
 * refuses them. The helpers that ask the server each open a short-lived connection of their own
 * for one query or action: the held keys, XTEST releases, a focus move, the XKB repeat delay.
 * X11KeyLogger maps a window, waits for its MapNotify, keeps asking for the focus until the server
 * reports it, and only then starts a reader thread. That thread appends key events under a mutex,
 * wakes the waiters and calls the callback; the destructor stops and joins it before closing the
 * window.
 */
#include "x11_key_logger.h"

#include <poll.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "xcb_owners.h"
#include "xcb_xkb.h"

namespace velmora::testing {
namespace {

// One bound for each set-up wait: connecting, the map and the focus.
constexpr std::chrono::seconds setup_timeout{5};
// The reader checks `stopping_` at least this often, which bounds how long the destructor waits in
// join.
constexpr int reader_poll_ms = 20;

using velmora::platform::x11::XcbPointer;

// Waits for the next event until `deadline`; null when none came.
XcbPointer<xcb_generic_event_t> next_event(xcb_connection_t* connection,
                                           std::chrono::steady_clock::time_point deadline) {
    // Queued events are taken before the deadline is checked. `left` is cut to whole milliseconds,
    // so a deadline less than 1 ms away returns null. poll only waits for the socket, and the next
    // pass reads from it.
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            return XcbPointer<xcb_generic_event_t>(event);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(connection)) {
            return nullptr;
        }
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
}

// Connects to DISPLAY. An X server started without -noreset resets when its last client
// leaves, as one does between two tests, and refuses connections for that moment: try again
// for a while. Throws std::runtime_error when no connection comes.
xcb_connection_t* connect_while_the_server_resets(int& screen_number) {
    auto deadline = std::chrono::steady_clock::now() + setup_timeout;
    for (;;) {
        // With a null name xcb_connect uses DISPLAY; a failed connection still comes back as an
        // object that xcb_disconnect must free. At 50 ms a try, the timeout allows about a hundred
        // tries.
        xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
        int error = xcb_connection_has_error(connection);
        if (error == 0) {
            return connection;
        }
        xcb_disconnect(connection);
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("cannot connect to the X display (XCB error " +
                                     std::to_string(error) + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A connection of its own for one question to the server, closed with the object.
class ServerQuestion {
public:
    // `screen_number_` is declared first, so it is initialised before the connect call writes the
    // screen number into it.
    ServerQuestion() : connection_(connect_while_the_server_resets(screen_number_)) {}
    ~ServerQuestion() { xcb_disconnect(connection_); }
    ServerQuestion(const ServerQuestion&) = delete;
    ServerQuestion& operator=(const ServerQuestion&) = delete;
    xcb_connection_t* connection() const { return connection_; }

private:
    int screen_number_ = 0;
    xcb_connection_t* connection_;
};

}  // namespace

std::set<std::uint8_t> keys_down_at_server() {
    ServerQuestion server;
    xcb_connection_t* connection = server.connection();
    XcbPointer<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr));
    if (!keymap) {
        throw std::runtime_error("QueryKeymap got no reply");
    }
    std::set<std::uint8_t> down;
    // QueryKeymap's 32 bytes hold one bit per keycode: keycode 52 is bit 4 of byte 6. Keycodes
    // below 8 are not valid X keycodes, so the scan starts at 8.
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (keymap->keys[keycode / 8] & (1U << (keycode % 8))) {
            down.insert(static_cast<std::uint8_t>(keycode));
        }
    }
    return down;
}

// The held keys are read on one connection and released on a second; with none held, no second
// connection is opened.
void release_keys_left_down() {
    std::set<std::uint8_t> down = keys_down_at_server();
    if (down.empty()) {
        return;
    }
    ServerQuestion server;
    for (std::uint8_t keycode : down) {
        // Each release is a fake key event at the current server time, with no window and no
        // pointer motion.
        xcb_test_fake_input(server.connection(), XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }
    // A reply proves that the server has taken the releases before the connection closes.
    XcbPointer<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(
        server.connection(), xcb_get_input_focus(server.connection()), nullptr));
}

void give_focus(xcb_window_t window) {
    ServerQuestion server;
    // The round trip after it returns only once the server has handled the focus request.
    xcb_set_input_focus(server.connection(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    XcbPointer<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(
        server.connection(), xcb_get_input_focus(server.connection()), nullptr));
}

std::chrono::milliseconds repeat_delay_at_server() {
    ServerQuestion server;
    xcb_connection_t* connection = server.connection();
    // XKB requests need the extension enabled on this connection first; `supported` is false when
    // the server lacks XKB or the version does not match.
    XcbPointer<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr));
    if (!xkb || !xkb->supported) {
        throw std::runtime_error("the X server has no XKB");
    }
    XcbPointer<xcb_xkb_get_controls_reply_t> controls(xcb_xkb_get_controls_reply(
        connection, xcb_xkb_get_controls(connection, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!controls) {
        throw std::runtime_error("XkbGetControls got no reply");
    }
    // The core keyboard's repeatDelay is already in milliseconds.
    return std::chrono::milliseconds(controls->repeatDelay);
}

std::ostream& operator<<(std::ostream& out, const KeyStroke& stroke) {
    // A press of keycode 38 prints "press 38".
    return out << (stroke.down ? "press " : "release ") << static_cast<int>(stroke.keycode);
}

std::vector<KeyStroke> strokes_of(const std::vector<LoggedKey>& keys) {
    std::vector<KeyStroke> strokes;
    for (const LoggedKey& key : keys) {
        // Only direction and keycode are kept, in logged order, so tables can be compared without
        // times.
        strokes.push_back({key.down, key.keycode});
    }
    return strokes;
}

std::vector<std::uint8_t> key_downs(const std::vector<LoggedKey>& keys) {
    std::vector<std::uint8_t> downs;
    for (const LoggedKey& key : keys) {
        if (key.down) {
            downs.push_back(key.keycode);
        }
    }
    return downs;
}

X11KeyLogger::X11KeyLogger(std::function<void(const LoggedKey&)> on_key)
    : on_key_(std::move(on_key)) {
    int screen_number = 0;
    connection_ = connect_while_the_server_resets(screen_number);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The iterator is stepped to the screen that DISPLAY named.
    for (int i = 0; i < screen_number; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_screen_t* screen = screens.data;

    window_ = xcb_generate_id(connection_);
    // XCB value lists follow the order of the mask bits, so the background pixel must come before
    // the event mask. Key masks feed the log, and structure notify brings the MapNotify awaited
    // below.
    const std::uint32_t values[] = {
        screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                 XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 320, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "Velmora key logger";
    // The title's length leaves out the terminating zero.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof(title) - 1, title);
    xcb_map_window(connection_, window_);
    // Flushed so that the map request reaches the server before the wait for its MapNotify.
    xcb_flush(connection_);

    // Focus can only go to a viewable window: wait for the map first.
    auto deadline = std::chrono::steady_clock::now() + setup_timeout;
    for (;;) {
        XcbPointer<xcb_generic_event_t> event = next_event(connection_, deadline);
        if (!event) {
            xcb_disconnect(connection_);
            throw std::runtime_error("key logger: the window was not mapped within 5 s");
        }
        // Masking the top bit makes events sent by SendEvent match too. Other events that come
        // before the MapNotify are dropped.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            break;
        }
    }
    // Focus is taken before the reader starts, so during set-up this thread alone reads the
    // connection.
    take_focus();
    reader_ = std::thread([this] { read_events(); });
}

X11KeyLogger::~X11KeyLogger() {
    // The reader sees the flag after its current drain or poll of at most `reader_poll_ms`. The
    // window is destroyed only after the join, when no thread uses the connection any more.
    stopping_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
}

void X11KeyLogger::take_focus() {
    auto deadline = std::chrono::steady_clock::now() + setup_timeout;
    // Each has_focus waits for a reply, which also flushes the focus request sent on the previous
    // pass; requests repeat every 20 ms until the window holds the focus.
    while (!has_focus()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Constructor failure: the destructor will not run, so the connection is closed here.
            xcb_disconnect(connection_);
            throw std::runtime_error("key logger: the window did not get the focus within 5 s");
        }
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void X11KeyLogger::read_events() {
    while (!stopping_ && !xcb_connection_has_error(connection_)) {
        // Every queued event is drained before polling again; events other than key press and
        // release are freed on `continue`.
        while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
            XcbPointer<xcb_generic_event_t> event(raw);
            std::uint8_t type = event->response_type & 0x7f;
            if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
                continue;
            }
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            // `detail` is the keycode, `time` the server's millisecond stamp and `state` the
            // modifier mask.
            LoggedKey logged{type == XCB_KEY_PRESS, key->detail, key->time,
                             std::chrono::steady_clock::now(), key->state};
            {
                std::lock_guard lock(mutex_);
                events_.push_back(logged);
            }
            // The lock is released before waking and before the callback, so `on_key` may call
            // events() or a wait without deadlocking on the mutex.
            arrived_.notify_all();
            if (on_key_) {
                on_key_(logged);
            }
        }
        // A short poll: replies that another thread waits for can pull events off the socket
        // into XCB's queue without waking this one.
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&readable, 1, reader_poll_ms);
    }
}

std::vector<LoggedKey> X11KeyLogger::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<LoggedKey> X11KeyLogger::wait_for_events(std::size_t count,
                                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // A `count` of 0 returns at once; on timeout, whatever arrived so far is returned.
    arrived_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    return events_;
}

std::vector<LoggedKey> X11KeyLogger::wait_for_stroke(KeyStroke stroke,
                                                     std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Each wake scans the whole log, so a stroke that arrived before the call satisfies the wait
    // at once.
    arrived_.wait_for(lock, timeout, [&] {
        for (const LoggedKey& key : events_) {
            if (key.down == stroke.down && key.keycode == stroke.keycode) {
                return true;
            }
        }
        return false;
    });
    return events_;
}

bool X11KeyLogger::has_focus() const {
    XcbPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // No reply, as on a broken connection, reads as not focused.
    return focus && focus->focus == window_;
}

}  // namespace velmora::testing
