// System-wide chords on X11: a passive key grab on the root window, held by a connection and
// a thread of the facility's own, so that neither shares anything with Qt's connection.
//
// The grab alone misses a press of a key that is already down at the server, and the chord's
// letter is one of the instrument's keys, which the player holds down for most of every note:
// the core keyboard's presses come from the server's raw key events instead
// (raw_key_presses.h). The grab stays: it is the registration that another program's
// conflicts with, it keeps every press of the chord that the server does pass on from the
// focused window, and its events stand in for the modifiers of further master keyboards (a
// second seat), whose state XKB does not report here: a press of one of those fires when the
// grab reports the raw press that the server reported too. A grab event with no raw press is
// the server's auto-repeat of a chord held down, which is no press.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "../common/hotkey_service.h"
#include "raw_key_presses.h"
#include "xcb_owners.h"
#include "xcb_texts.h"

namespace velmora::platform::detail {
namespace {

using x11::XcbPointer;

constexpr xcb_keysym_t keysym_num_lock = 0xff7f;
constexpr xcb_keysym_t keysym_f1 = 0xffbe;

// The modifiers that say which chord was pressed; the lock modifiers and mouse buttons are
// left out when a press is matched.
constexpr std::uint16_t chord_modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                          XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 |
                                          XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

// What a registered chord holds at the server.
struct ChordGrip {
    std::string text;
    std::uint16_t modifiers = 0;
    std::uint16_t num_lock = 0;  // NumLock's modifier when the chord was taken
    std::vector<xcb_keycode_t> keycodes;
    std::vector<Grab> grabs;
};

xcb_keysym_t keysym_of(const std::string& key) {
    if (int number = key_chord::function_key_number(key)) {
        return keysym_f1 + static_cast<xcb_keysym_t>(number - 1);
    }
    // Letters and digits: their keysym is their Latin-1 code, lower case for letters.
    return static_cast<unsigned char>(key[0]);
}

// A passive grab matches its modifiers exactly, so with CapsLock or NumLock on the chord would
// not fire: the chord is grabbed once for each state of the two locks.
std::vector<std::uint16_t> lock_states(std::uint16_t modifiers, std::uint16_t num_lock) {
    std::vector<std::uint16_t> states = {0, XCB_MOD_MASK_LOCK};
    if (num_lock != 0 && (modifiers & num_lock) == 0) {
        states.push_back(num_lock);
        states.push_back(static_cast<std::uint16_t>(num_lock | XCB_MOD_MASK_LOCK));
    }
    return states;
}

std::string connection_lost_text(int code) {
    return "与 X 显示服务器的连接已断开：" + x11::connection_error_text(code);
}

struct KeySymbolsFree {
    void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

class X11Hotkeys final : public HotkeyService {
public:
    X11Hotkeys();
    ~X11Hotkeys() override;

private:
    HotkeyOutcome grab(int id, const key_chord::ChordKeys& keys, const std::string& text) override;
    std::string let_go(int id) override;
    system_types::Outcome wait_for_events() override;
    system_types::Outcome wake() override;

    HotkeyOutcome grab_variants(ChordGrip& grip);
    void ungrab(const std::vector<Grab>& grabs);
    void handle_event(const xcb_generic_event_t& event);
    void press_chords_of(xcb_keycode_t keycode, std::uint16_t held_modifiers);
    void end_active_grab();
    std::vector<xcb_keycode_t> keycodes_of(xcb_keysym_t keysym);
    std::uint16_t num_lock_mask();

    // Set once by the constructor.
    x11::XcbConnection connection_;
    xcb_window_t root_ = XCB_NONE;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> key_symbols_;
    // Null when the server has no XInput 2.1 or XKB; the grab's own presses fire the chords
    // then.
    std::unique_ptr<x11::RawKeyPresses> raw_presses_;
    int wake_read_ = -1;
    int wake_write_ = -1;

    // Touched only on the facility's thread: the chords held, by registration, in the order
    // they were taken.
    std::map<int, ChordGrip> grips_;
};

X11Hotkeys::X11Hotkeys() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        start_unavailable(x11::cannot_connect_text(display, 0));
        return;
    }
    int screen_number = 0;
    connection_.reset(xcb_connect(nullptr, &screen_number));
    if (int code = xcb_connection_has_error(connection_.get())) {
        start_unavailable(x11::cannot_connect_text(display, code));
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    key_symbols_.reset(xcb_key_symbols_alloc(connection_.get()));
    raw_presses_ =
        x11::RawKeyPresses::listen(root_, [this](xcb_keycode_t keycode, std::uint16_t modifiers) {
            press_chords_of(keycode, modifiers);
        });

    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        start_unavailable(std::string("无法创建热键线程的唤醒管道：") + std::strerror(errno));
        return;
    }
    wake_read_ = pipe_ends[0];
    wake_write_ = pipe_ends[1];
    start();
}

X11Hotkeys::~X11Hotkeys() {
    // The connection's end releases its grabs in any case.
    stop();
    if (wake_read_ >= 0) {
        ::close(wake_read_);
        ::close(wake_write_);
    }
}

HotkeyOutcome X11Hotkeys::grab(int id, const key_chord::ChordKeys& keys, const std::string& text) {
    ChordGrip grip;
    grip.text = text;
    grip.modifiers = static_cast<std::uint16_t>(
        (keys.control ? XCB_MOD_MASK_CONTROL : 0) | (keys.shift ? XCB_MOD_MASK_SHIFT : 0) |
        (keys.alt ? XCB_MOD_MASK_1 : 0) | (keys.super ? XCB_MOD_MASK_4 : 0));
    grip.keycodes = keycodes_of(keysym_of(keys.key));
    if (grip.keycodes.empty()) {
        return {HotkeyFailure::invalid_chord,
                "组合键“" + text + "”无效：键盘上没有键“" + keys.key + "”"};
    }
    for (const auto& [held_id, held] : grips_) {
        if (held.modifiers == grip.modifiers && held.keycodes == grip.keycodes) {
            return {HotkeyFailure::conflict,
                    "组合键“" + text + "”已由本程序注册为“" + held.text + "”"};
        }
    }
    grip.num_lock = num_lock_mask();
    HotkeyOutcome grabbed = grab_variants(grip);
    if (grabbed.ok()) {
        grips_.emplace(id, std::move(grip));
    }
    return grabbed;
}

// Grabs every lock state of the chord on each of its keycodes. Any refusal drops the
// variants that were granted.
HotkeyOutcome X11Hotkeys::grab_variants(ChordGrip& grip) {
    std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
    for (xcb_keycode_t keycode : grip.keycodes) {
        for (std::uint16_t lock : lock_states(grip.modifiers, grip.num_lock)) {
            Grab grab{keycode, static_cast<std::uint16_t>(grip.modifiers | lock)};
            requests.emplace_back(
                grab, xcb_grab_key_checked(connection_.get(), 1, root_, grab.modifiers, keycode,
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // Checked one by one, so that every variant's answer is known.
    HotkeyOutcome refused;
    for (auto& [grab, cookie] : requests) {
        XcbPointer<xcb_generic_error_t> error(xcb_request_check(connection_.get(), cookie));
        if (!error) {
            grip.grabs.push_back(grab);
        } else if (refused.ok()) {
            std::string reason = x11::x_error_text(*error) + "，键码 " +
                                 std::to_string(grab.keycode) + "，修饰键掩码 " +
                                 std::to_string(grab.modifiers);
            refused = error->error_code == XCB_ACCESS ? taken_by_another_program(grip.text, reason)
                                                      : refused_by_the_system(grip.text, reason);
        }
    }
    if (int code = xcb_connection_has_error(connection_.get())) {
        return {HotkeyFailure::unavailable, connection_lost_text(code)};
    }
    if (!refused.ok()) {
        ungrab(grip.grabs);
    }
    return refused;
}

void X11Hotkeys::ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& grab : grabs) {
        xcb_ungrab_key(connection_.get(), grab.keycode, root_, grab.modifiers);
    }
    xcb_flush(connection_.get());
}

std::string X11Hotkeys::let_go(int id) {
    auto held = grips_.find(id);
    if (held == grips_.end()) {
        return {};
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (const Grab& grab : held->second.grabs) {
        cookies.push_back(
            xcb_ungrab_key_checked(connection_.get(), grab.keycode, root_, grab.modifiers));
    }
    grips_.erase(held);
    std::string refusal;
    for (xcb_void_cookie_t cookie : cookies) {
        XcbPointer<xcb_generic_error_t> error(xcb_request_check(connection_.get(), cookie));
        if (error && refusal.empty()) {
            refusal = x11::x_error_text(*error);
        }
    }
    if (int code = xcb_connection_has_error(connection_.get())) {
        refusal = connection_lost_text(code);
    }
    return refusal;
}

// Sleeps in poll() on both connections and the wake-up pipe.
system_types::Outcome X11Hotkeys::wait_for_events() {
    // The tasks' replies may have brought events along, and so may the replies that handling
    // an event waits for, on either connection: take every queued event before sleeping, or
    // poll() would not wake for them. Raw events first: a press that both connections report
    // is then known as raw.
    for (bool took = true; took;) {
        took = raw_presses_ && raw_presses_->take_events();
        while (XcbPointer<xcb_generic_event_t> event = x11::poll_for_event(connection_.get())) {
            handle_event(*event);
            took = true;
        }
    }
    // A lost connection would leave its descriptor readable for ever.
    bool connection_lost = xcb_connection_has_error(connection_.get()) != 0;
    pollfd waits[3] = {
        {wake_read_, POLLIN, 0},
        {connection_lost ? -1 : xcb_get_file_descriptor(connection_.get()), POLLIN, 0},
        {raw_presses_ ? raw_presses_->file_descriptor() : -1, POLLIN, 0}};
    if (::poll(waits, 3, -1) < 0 && errno != EINTR) {
        return system_types::Failure{std::string("等待 X 事件失败：") + std::strerror(errno)};
    }
    if (waits[0].revents != 0) {
        char drained[64];
        while (::read(wake_read_, drained, sizeof drained) > 0) {
        }
    }
    return {};
}

system_types::Outcome X11Hotkeys::wake() {
    // A full pipe wakes the thread as well.
    char byte = 0;
    (void)!::write(wake_write_, &byte, 1);
    return {};
}

void X11Hotkeys::handle_event(const xcb_generic_event_t& event) {
    std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        xcb_refresh_keyboard_mapping(key_symbols_.get(),
                                     reinterpret_cast<xcb_mapping_notify_event_t*>(
                                         const_cast<xcb_generic_event_t*>(&event)));
        return;
    }
    if (type != XCB_KEY_PRESS) {
        return;
    }
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
    // With raw presses, those of the core keyboard have fired already.
    if (raw_presses_ && !raw_presses_->from_another_master(press.detail, press.time)) {
        return;
    }
    press_chords_of(press.detail, press.state);
}

void X11Hotkeys::press_chords_of(xcb_keycode_t keycode, std::uint16_t held_modifiers) {
    for (const auto& [id, grip] : grips_) {
        std::uint16_t held = held_modifiers & chord_modifiers & ~grip.num_lock;
        bool key_matches = false;
        for (xcb_keycode_t chord_keycode : grip.keycodes) {
            key_matches = key_matches || chord_keycode == keycode;
        }
        if (key_matches && held == grip.modifiers) {
            end_active_grab();
            call_back(id);  // may unregister chords: grips_ is not touched again here
            return;
        }
    }
}

// A press that the server passed on to the chord's grab has made it an active grab of the
// keyboard: until the chord's key is released, every key event goes to this connection,
// also the releases that a stop or a pause sends through XTEST, and the focused window (the
// game) would never see its keys go up. The grab is ended before the chord is acted on, and
// the round trip has the server end it before anything else is sent. A press that the server
// did not pass on (its key was down already) holds no grab: the request does nothing then.
void X11Hotkeys::end_active_grab() {
    xcb_ungrab_keyboard(connection_.get(), XCB_CURRENT_TIME);
    XcbPointer<xcb_get_input_focus_reply_t> synced(xcb_get_input_focus_reply(
        connection_.get(), xcb_get_input_focus(connection_.get()), nullptr));
}

std::vector<xcb_keycode_t> X11Hotkeys::keycodes_of(xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    XcbPointer<xcb_keycode_t> found(xcb_key_symbols_get_keycode(key_symbols_.get(), keysym));
    for (xcb_keycode_t* code = found.get(); code != nullptr && *code != XCB_NO_SYMBOL; ++code) {
        keycodes.push_back(*code);
    }
    return keycodes;
}

// The modifier that NumLock sets on this server's keymap (usually Mod2); 0 when no modifier
// carries NumLock.
std::uint16_t X11Hotkeys::num_lock_mask() {
    std::vector<xcb_keycode_t> num_lock = keycodes_of(keysym_num_lock);
    if (num_lock.empty()) {
        return 0;
    }
    XcbPointer<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        connection_.get(), xcb_get_modifier_mapping(connection_.get()), nullptr));
    if (!mapping) {
        return 0;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    int per_modifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < per_modifier; ++i) {
            xcb_keycode_t keycode = keycodes[modifier * per_modifier + i];
            for (xcb_keycode_t candidate : num_lock) {
                if (keycode != 0 && keycode == candidate) {
                    return static_cast<std::uint16_t>(1U << modifier);
                }
            }
        }
    }
    return 0;
}

}  // namespace

std::unique_ptr<HotkeyService> system_hotkey_service() {
    return std::make_unique<X11Hotkeys>();
}

}  // namespace velmora::platform::detail
