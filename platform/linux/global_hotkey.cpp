// System-wide chords on X11: a passive key grab on the root window, held by a connection and
// a thread of the facility's own, so that neither shares anything with Qt's connection.
//
// The grab alone misses presses. An X server drops a press of a key that is already down at
// the master keyboard, whichever slave device sends it (XKB's key processing refuses a second
// down that is not an auto-repeat), so it never reaches a grab; only the server's raw key
// event, made before that check, reports it. The chord's letter is one of the instrument's
// keys, which the player holds down at the server for most of every note. So a press is taken
// from the raw key events of the core keyboard, on a second connection (raw events do not
// reach the client whose own grab is active), with the modifiers from XKB's state events; the
// player's own presses, which come from the same XTEST device as xdotool's, are counted out.
// The grab stays: it is the registration that another program's conflicts with, it keeps
// every press of the chord that the server does pass on from the focused window, and its
// events stand in for the modifiers of further master keyboards (a second seat), whose state
// XKB does not report here: a press of one of those fires when the grab reports the raw press
// that the server reported too. A grab event with no raw press is the server's auto-repeat of
// a chord held down, which is no press.
#include "velmora/platform/global_hotkey.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "../common/hotkey_chord.h"
#include "own_press_ledger.h"
#include "xcb_texts.h"
#include "xcb_xkb.h"

namespace velmora::platform {
namespace {

constexpr xcb_keysym_t keysym_num_lock = 0xff7f;
constexpr xcb_keysym_t keysym_f1 = 0xffbe;
constexpr std::uint8_t error_bad_access = 10;

// Raw events are delivered to root-window listeners whatever the grabs from XInput 2.1 on.
constexpr std::uint32_t raw_events_major = 2;
constexpr std::uint32_t raw_events_minor = 2;

// The modifiers that say which chord was pressed; the lock modifiers and mouse buttons are
// left out when a press is matched.
constexpr std::uint16_t chord_modifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL |
                                          XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 |
                                          XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

struct Registration {
    HotkeyChord chord;
    std::string text;
    std::uint16_t modifiers = 0;
    std::uint16_t num_lock = 0;  // NumLock's modifier when the chord was taken
    std::vector<xcb_keycode_t> keycodes;
    std::vector<Grab> grabs;
    HotkeyCallback callback;
};

xcb_keysym_t keysym_of(const std::string& key) {
    if (int number = detail::function_key_number(key)) {
        return keysym_f1 + static_cast<xcb_keysym_t>(number - 1);
    }
    // Letters and digits: their keysym is their Latin-1 code, lower case for letters.
    return static_cast<unsigned char>(key[0]);
}

}  // namespace

struct GlobalHotkey::Impl {
    Impl();
    ~Impl();

    // Runs `task` on the facility's thread and gives its result.
    HotkeyOutcome on_own_thread(std::function<HotkeyOutcome()> task);
    void serve();
    void handle_event(const xcb_generic_event_t& event);
    void handle_raw_event(const xcb_generic_event_t& event);
    void take_raw_events();
    // The raw press of `keycode` at server time `time`, when it has come.
    struct RawPress {
        xcb_keycode_t keycode;
        xcb_timestamp_t time;
        bool of_core_keyboard;  // taken, or counted out, as it came
    };
    const RawPress* raw_press_at(xcb_keycode_t keycode, xcb_timestamp_t time) const;
    bool listen_to_raw_keys();
    bool is_xtest_device(xcb_input_device_id_t device);
    void press_chords_of(xcb_keycode_t keycode, std::uint16_t held_modifiers);

    HotkeyOutcome take(const HotkeyChord& chord, HotkeyCallback callback);
    // The steps of take: the chord's keys on this keyboard, then the grab of each variant.
    std::variant<Registration, HotkeyOutcome> registration_for(const HotkeyChord& chord,
                                                               HotkeyCallback callback);
    struct GrabRefusal {
        std::string text;  // empty when every variant was granted
        bool by_other = false;
    };
    GrabRefusal grab_variants(Registration& registration);
    void ungrab(const std::vector<Grab>& grabs);
    HotkeyOutcome give_up(const HotkeyChord& chord);
    std::vector<xcb_keycode_t> keycodes_of(xcb_keysym_t keysym);
    std::uint16_t num_lock_mask();

    // Set once by the constructor.
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    std::string unavailable;  // why the display could not be used; empty when it can
    // The raw key events' connection; null when the server has no XInput 2.1 or XKB, and
    // then the grab's own presses fire the chords.
    xcb_connection_t* raw_keys = nullptr;
    std::uint8_t xinput_opcode = 0;
    std::uint8_t xkb_first_event = 0;
    xcb_input_device_id_t core_keyboard = 0;
    int wake_read = -1;
    int wake_write = -1;
    std::thread thread;
    std::thread::id thread_id;

    std::mutex mutex;  // guards tasks and stopping
    std::deque<std::packaged_task<HotkeyOutcome()>> tasks;
    bool stopping = false;

    // Touched only on the facility's thread.
    xcb_key_symbols_t* key_symbols = nullptr;
    std::vector<Registration> registrations;
    std::uint16_t keyboard_modifiers = 0;  // the core keyboard's, as XKB last reported them
    std::map<xcb_input_device_id_t, bool> xtest_devices;  // which sources are XTEST devices
    // The latest raw presses of every master keyboard; the grab's event of the same press
    // carries the same keycode and server time.
    std::deque<RawPress> raw_presses;
};

GlobalHotkey::Impl::Impl() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        unavailable = x11::cannot_connect_text(display, 0);
        return;
    }
    int screen_number = 0;
    connection = xcb_connect(nullptr, &screen_number);
    if (int code = xcb_connection_has_error(connection)) {
        unavailable = x11::cannot_connect_text(display, code);
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root = screens.data->root;
    key_symbols = xcb_key_symbols_alloc(connection);
    if (!listen_to_raw_keys() && raw_keys != nullptr) {
        xcb_disconnect(raw_keys);
        raw_keys = nullptr;
    }

    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        unavailable = std::string("无法创建热键线程的唤醒管道：") + std::strerror(errno);
        return;
    }
    wake_read = pipe_ends[0];
    wake_write = pipe_ends[1];
    thread = std::thread([this] { serve(); });
    thread_id = thread.get_id();
}

GlobalHotkey::Impl::~Impl() {
    if (thread.joinable()) {
        // Nobody is left to tell of a chord that the server would not give up; the
        // connection's end releases its grabs in any case.
        static_cast<void>(on_own_thread([this] {
            while (!registrations.empty()) {
                static_cast<void>(give_up(HotkeyChord(registrations.back().chord)));
            }
            return HotkeyOutcome{};
        }));
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        char byte = 0;
        (void)!::write(wake_write, &byte, 1);
        thread.join();
    }
    if (wake_read >= 0) {
        ::close(wake_read);
        ::close(wake_write);
    }
    if (key_symbols != nullptr) {
        xcb_key_symbols_free(key_symbols);
    }
    if (raw_keys != nullptr) {
        xcb_disconnect(raw_keys);
    }
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
}

HotkeyOutcome GlobalHotkey::Impl::on_own_thread(std::function<HotkeyOutcome()> task) {
    // A callback that registers or unregisters runs on the thread already.
    if (std::this_thread::get_id() == thread_id) {
        return task();
    }
    std::packaged_task<HotkeyOutcome()> packaged(std::move(task));
    std::future<HotkeyOutcome> result = packaged.get_future();
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(packaged));
    }
    char byte = 0;
    (void)!::write(wake_write, &byte, 1);
    return result.get();
}

// The facility's thread: answers key presses and runs the tasks handed over, and sleeps in
// poll() on the X connection and the wake-up pipe in between.
void GlobalHotkey::Impl::serve() {
    int x_fd = xcb_get_file_descriptor(connection);
    for (;;) {
        std::deque<std::packaged_task<HotkeyOutcome()>> due;
        bool stop_now = false;
        {
            std::lock_guard lock(mutex);
            due.swap(tasks);
            stop_now = stopping;
        }
        for (auto& task : due) {
            task();
        }
        if (stop_now) {
            return;
        }
        // The tasks' replies may have brought events along, and so may the replies that
        // handling an event waits for, on either connection: take every queued event before
        // sleeping, or poll() would not wake for them.
        // Raw events first: a press that both connections report is then known as raw.
        for (bool took = true; took;) {
            took = false;
            while (xcb_generic_event_t* event = raw_keys ? xcb_poll_for_event(raw_keys) : nullptr) {
                handle_raw_event(*event);
                std::free(event);
                took = true;
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                handle_event(*event);
                std::free(event);
                took = true;
            }
        }
        // A lost connection would leave its descriptor readable for ever.
        bool connection_lost = xcb_connection_has_error(connection) != 0;
        bool raw_keys_lost = raw_keys == nullptr || xcb_connection_has_error(raw_keys) != 0;
        pollfd waits[3] = {{wake_read, POLLIN, 0},
                           {connection_lost ? -1 : x_fd, POLLIN, 0},
                           {raw_keys_lost ? -1 : xcb_get_file_descriptor(raw_keys), POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0 && errno != EINTR) {
            return;
        }
        if (waits[0].revents != 0) {
            char drained[64];
            while (::read(wake_read, drained, sizeof drained) > 0) {
            }
        }
    }
}

void GlobalHotkey::Impl::handle_event(const xcb_generic_event_t& event) {
    std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        xcb_refresh_keyboard_mapping(key_symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(
                                                      const_cast<xcb_generic_event_t*>(&event)));
        return;
    }
    if (type != XCB_KEY_PRESS) {
        return;
    }
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
    if (raw_keys != nullptr) {
        // The server sends a press's raw event before its grab event, so it is usually here
        // already; else a reply on its connection proves that it was never sent.
        take_raw_events();
        const RawPress* raw = raw_press_at(press.detail, press.time);
        if (raw == nullptr) {
            std::free(xcb_get_input_focus_reply(raw_keys, xcb_get_input_focus(raw_keys), nullptr));
            take_raw_events();
            raw = raw_press_at(press.detail, press.time);
        }
        if (raw == nullptr || raw->of_core_keyboard) {
            return;
        }
    }
    press_chords_of(press.detail, press.state);
}

const GlobalHotkey::Impl::RawPress* GlobalHotkey::Impl::raw_press_at(xcb_keycode_t keycode,
                                                                     xcb_timestamp_t time) const {
    for (const RawPress& raw : raw_presses) {
        if (raw.keycode == keycode && raw.time == time) {
            return &raw;
        }
    }
    return nullptr;
}

void GlobalHotkey::Impl::take_raw_events() {
    while (xcb_generic_event_t* event = raw_keys ? xcb_poll_for_event(raw_keys) : nullptr) {
        handle_raw_event(*event);
        std::free(event);
    }
}

void GlobalHotkey::Impl::handle_raw_event(const xcb_generic_event_t& event) {
    std::uint8_t type = event.response_type & 0x7f;
    if (type == xkb_first_event) {
        const auto& notify = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
        if (notify.xkbType == XCB_XKB_STATE_NOTIFY && notify.deviceID == core_keyboard) {
            keyboard_modifiers = notify.mods;
        }
        return;
    }
    if (type != XCB_GE_GENERIC) {
        return;
    }
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != xinput_opcode) {
        return;
    }
    if (generic.event_type == XCB_INPUT_HIERARCHY) {
        xtest_devices.clear();  // ids may have been given to other devices
        return;
    }
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    if (generic.event_type != XCB_INPUT_RAW_KEY_PRESS || raw.detail > 255) {
        return;
    }
    auto keycode = static_cast<xcb_keycode_t>(raw.detail);
    constexpr std::size_t presses_remembered = 32;
    raw_presses.push_back({keycode, raw.time, raw.deviceid == core_keyboard});
    if (raw_presses.size() > presses_remembered) {
        raw_presses.pop_front();
    }
    if (raw.deviceid != core_keyboard) {
        return;  // the grab's event says whether it is a chord
    }
    // Every raw press of this process's own takes its note off, whichever key it is, so that
    // no note is left over for a press of the user's.
    if (is_xtest_device(raw.sourceid) && x11::take_own_press(keycode)) {
        return;
    }
    press_chords_of(keycode, keyboard_modifiers);
}

void GlobalHotkey::Impl::press_chords_of(xcb_keycode_t keycode, std::uint16_t held_modifiers) {
    for (const Registration& registration : registrations) {
        std::uint16_t held = held_modifiers & chord_modifiers & ~registration.num_lock;
        bool key_matches = false;
        for (xcb_keycode_t chord_keycode : registration.keycodes) {
            key_matches = key_matches || chord_keycode == keycode;
        }
        if (key_matches && held == registration.modifiers) {
            // Copied, since the callback may unregister its own chord.
            HotkeyCallback callback = registration.callback;
            std::string text = registration.text;
            callback(text);
            return;
        }
    }
}

// Opens the raw key events' connection: every master keyboard's raw presses and XInput's
// device changes on the root window, and XKB's state events for the core keyboard's modifiers.
// Gives false, with nothing listened to, when the server lacks what this needs.
bool GlobalHotkey::Impl::listen_to_raw_keys() {
    raw_keys = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(raw_keys)) {
        return false;
    }
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(raw_keys, &xcb_input_id);
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(raw_keys, &xcb_xkb_id);
    if (xinput == nullptr || !xinput->present || xkb == nullptr || !xkb->present) {
        return false;
    }
    xinput_opcode = xinput->major_opcode;
    xkb_first_event = xkb->first_event;

    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        raw_keys, xcb_input_xi_query_version(raw_keys, raw_events_major, raw_events_minor),
        nullptr);
    bool raw_events_everywhere =
        version != nullptr && (version->major_version > 2 ||
                               (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    xcb_xkb_use_extension_reply_t* use_xkb = xcb_xkb_use_extension_reply(
        raw_keys, xcb_xkb_use_extension(raw_keys, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr);
    bool xkb_usable = use_xkb != nullptr && use_xkb->supported;
    std::free(use_xkb);
    if (!raw_events_everywhere || !xkb_usable) {
        return false;
    }

    // Selected before the state is read, so that no change falls between the two.
    xcb_xkb_select_events_details_t no_details{};
    xcb_void_cookie_t selected_state = xcb_xkb_select_events_aux_checked(
        raw_keys, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
        XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, &no_details);
    xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(
        raw_keys, xcb_xkb_get_state(raw_keys, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (state == nullptr) {
        return false;
    }
    core_keyboard = state->deviceID;
    keyboard_modifiers = state->mods;
    std::free(state);

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } masks[2] = {{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS},
                  {{XCB_INPUT_DEVICE_ALL, 1}, XCB_INPUT_XI_EVENT_MASK_HIERARCHY}};
    xcb_void_cookie_t selected_keys =
        xcb_input_xi_select_events_checked(raw_keys, root, 1, &masks[0].head);
    xcb_void_cookie_t selected_devices =
        xcb_input_xi_select_events_checked(raw_keys, root, 1, &masks[1].head);
    bool refused = false;
    for (xcb_void_cookie_t cookie : {selected_state, selected_keys, selected_devices}) {
        if (xcb_generic_error_t* error = xcb_request_check(raw_keys, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    return !refused && xcb_connection_has_error(raw_keys) == 0;
}

// Whether raw events from `device` may be this process's presses: XTEST is how it types.
bool GlobalHotkey::Impl::is_xtest_device(xcb_input_device_id_t device) {
    auto known = xtest_devices.find(device);
    if (known != xtest_devices.end()) {
        return known->second;
    }
    bool xtest = false;
    xcb_input_xi_query_device_reply_t* reply = xcb_input_xi_query_device_reply(
        raw_keys, xcb_input_xi_query_device(raw_keys, device), nullptr);
    if (reply != nullptr) {
        xcb_input_xi_device_info_iterator_t info = xcb_input_xi_query_device_infos_iterator(reply);
        if (info.rem > 0) {
            // The server names each master's XTEST keyboard "<master> XTEST keyboard".
            std::string name(xcb_input_xi_device_info_name(info.data),
                             xcb_input_xi_device_info_name_length(info.data));
            const std::string suffix = " XTEST keyboard";
            xtest = name.size() >= suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
        }
        std::free(reply);
    }
    xtest_devices[device] = xtest;
    return xtest;
}

std::vector<xcb_keycode_t> GlobalHotkey::Impl::keycodes_of(xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> keycodes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(key_symbols, keysym);
    for (xcb_keycode_t* code = found; code != nullptr && *code != XCB_NO_SYMBOL; ++code) {
        keycodes.push_back(*code);
    }
    std::free(found);
    return keycodes;
}

// The modifier that NumLock sets on this server's keymap (usually Mod2); 0 when no modifier
// carries NumLock.
std::uint16_t GlobalHotkey::Impl::num_lock_mask() {
    std::vector<xcb_keycode_t> num_lock = keycodes_of(keysym_num_lock);
    if (num_lock.empty()) {
        return 0;
    }
    xcb_get_modifier_mapping_reply_t* mapping =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (mapping == nullptr) {
        return 0;
    }
    std::uint16_t mask = 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping);
    int per_modifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int i = 0; i < per_modifier; ++i) {
            xcb_keycode_t keycode = keycodes[modifier * per_modifier + i];
            for (xcb_keycode_t candidate : num_lock) {
                if (keycode != 0 && keycode == candidate) {
                    mask = static_cast<std::uint16_t>(1U << modifier);
                }
            }
        }
    }
    std::free(mapping);
    return mask;
}

namespace {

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

}  // namespace

std::variant<Registration, HotkeyOutcome> GlobalHotkey::Impl::registration_for(
    const HotkeyChord& chord, HotkeyCallback callback) {
    Result<detail::ParsedChord> parsed = detail::parse_chord(chord);
    if (!parsed.ok()) {
        return HotkeyOutcome{HotkeyFailure::invalid_chord, parsed.reason()};
    }
    const detail::ParsedChord& keys = *parsed;
    Registration registration;
    registration.chord = chord;
    registration.text = detail::chord_text(chord);
    registration.callback = std::move(callback);
    registration.modifiers = static_cast<std::uint16_t>(
        (keys.control ? XCB_MOD_MASK_CONTROL : 0) | (keys.shift ? XCB_MOD_MASK_SHIFT : 0) |
        (keys.alt ? XCB_MOD_MASK_1 : 0) | (keys.super ? XCB_MOD_MASK_4 : 0));
    registration.keycodes = keycodes_of(keysym_of(keys.key));
    if (registration.keycodes.empty()) {
        return HotkeyOutcome{
            HotkeyFailure::invalid_chord,
            "组合键“" + registration.text + "”无效：键盘上没有键“" + keys.key + "”"};
    }
    for (const Registration& held : registrations) {
        if (held.modifiers == registration.modifiers && held.keycodes == registration.keycodes) {
            return HotkeyOutcome{
                HotkeyFailure::conflict,
                "组合键“" + registration.text + "”已由本程序注册为“" + held.text + "”"};
        }
    }
    registration.num_lock = num_lock_mask();
    return registration;
}

GlobalHotkey::Impl::GrabRefusal GlobalHotkey::Impl::grab_variants(Registration& registration) {
    std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
    for (xcb_keycode_t keycode : registration.keycodes) {
        for (std::uint16_t lock : lock_states(registration.modifiers, registration.num_lock)) {
            Grab grab{keycode, static_cast<std::uint16_t>(registration.modifiers | lock)};
            requests.emplace_back(grab,
                                  xcb_grab_key_checked(connection, 1, root, grab.modifiers, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // Checked one by one, so that every variant's answer is known.
    GrabRefusal refusal;
    for (auto& [grab, cookie] : requests) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            if (refusal.text.empty()) {
                refusal.by_other = error->error_code == error_bad_access;
                refusal.text = x11::x_error_text(*error) + "，键码 " +
                               std::to_string(grab.keycode) + "，修饰键掩码 " +
                               std::to_string(grab.modifiers);
            }
            std::free(error);
        } else {
            registration.grabs.push_back(grab);
        }
    }
    return refusal;
}

void GlobalHotkey::Impl::ungrab(const std::vector<Grab>& grabs) {
    for (const Grab& grab : grabs) {
        xcb_ungrab_key(connection, grab.keycode, root, grab.modifiers);
    }
    xcb_flush(connection);
}

HotkeyOutcome GlobalHotkey::Impl::take(const HotkeyChord& chord, HotkeyCallback callback) {
    std::variant<Registration, HotkeyOutcome> made = registration_for(chord, std::move(callback));
    if (auto* failed = std::get_if<HotkeyOutcome>(&made)) {
        return *failed;
    }
    Registration& registration = std::get<Registration>(made);
    GrabRefusal refusal = grab_variants(registration);
    if (int code = xcb_connection_has_error(connection)) {
        return {HotkeyFailure::unavailable,
                "与 X 显示服务器的连接已断开：" + x11::connection_error_text(code)};
    }
    // Any refusal drops the variants that were granted.
    if (!refusal.text.empty()) {
        ungrab(registration.grabs);
        if (refusal.by_other) {
            return detail::taken_by_another_program(registration.text, refusal.text);
        }
        return detail::refused_by_the_system(registration.text, refusal.text);
    }
    registrations.push_back(std::move(registration));
    return {};
}

HotkeyOutcome GlobalHotkey::Impl::give_up(const HotkeyChord& chord) {
    std::string text = detail::chord_text(chord);
    auto held = detail::registration_of(registrations, chord);
    if (held == registrations.end()) {
        return detail::not_registered_here(text);
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (const Grab& grab : held->grabs) {
        cookies.push_back(xcb_ungrab_key_checked(connection, grab.keycode, root, grab.modifiers));
    }
    registrations.erase(held);
    std::string refusal;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            if (refusal.empty()) {
                refusal = x11::x_error_text(*error);
            }
            std::free(error);
        }
    }
    if (int code = xcb_connection_has_error(connection)) {
        refusal = "与 X 显示服务器的连接已断开：" + x11::connection_error_text(code);
    }
    if (!refusal.empty()) {
        return {HotkeyFailure::unregister_failed, "组合键“" + text + "”注销失败：" + refusal};
    }
    return {};
}

GlobalHotkey::GlobalHotkey() : impl_(std::make_unique<Impl>()) {}

GlobalHotkey::~GlobalHotkey() = default;

HotkeyOutcome GlobalHotkey::register_chord(const HotkeyChord& chord, HotkeyCallback callback) {
    if (!impl_->thread.joinable()) {
        return {HotkeyFailure::unavailable, impl_->unavailable};
    }
    return impl_->on_own_thread(
        [this, &chord, &callback] { return impl_->take(chord, std::move(callback)); });
}

HotkeyOutcome GlobalHotkey::unregister_chord(const HotkeyChord& chord) {
    if (!impl_->thread.joinable()) {
        return {HotkeyFailure::unregister_failed,
                "组合键“" + detail::chord_text(chord) + "”没有注册：" + impl_->unavailable};
    }
    return impl_->on_own_thread([this, &chord] { return impl_->give_up(chord); });
}

}  // namespace velmora::platform
