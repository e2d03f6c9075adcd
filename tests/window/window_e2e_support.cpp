/*
 * Runs the window edition and a key logger as child processes at a real X display for end-to-end
 * tests, and drives both from outside. The window edition's working folder gets configure.json and
 * the MIDI files. Its windows are found, focused, clicked and typed into through xdotool run in a
 * shell. What a child writes is read in with take_in_output before its output() is searched, and
 * the key logger's lines are parsed into LoggerEvent records. The MIDI builders use ticks of one
 * millisecond each, and the xcb helpers each open their own connection to the default display.
 * Through that connection they send close requests, find a second keyboard, fake key events as
 * coming from a named device, and add and remove a second master device.
 */
#include "window_e2e_support.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "default_settings.h"
#include "midi_writer.h"
#include "velmora/core/play/instrument.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Row 0 of the list, in window coordinates: below the three-line help text.
constexpr int first_entry_x = 60;
constexpr int first_entry_y = 77;

// 500 ticks a quarter at 500000 µs a quarter: a tick is a millisecond.
constexpr std::uint16_t ticks_per_quarter = 500;

// Gives the atom of `name`, creating it when it does not exist because only_if_exists is 0; gives
// XCB_NONE when no reply comes.
xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

}  // namespace

// Runs `command` through popen and gives its standard output. It throws only when popen itself
// fails; the command's exit status is not looked at.
std::string shell(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed: " + command);
    }
    std::string output;
    char buffer[256];
    // fread gives 0 at the end of the output or on an error, which ends the loop.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    ::pclose(pipe);
    // Trailing newlines are stripped so that a printed window id can be pasted straight into the
    // next xdotool command.
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

// `--sync` makes xdotool wait until a visible window matches, and `timeout 20` bounds that wait,
// so the result is empty when none shows within 20 s. When several windows match, the first id is
// kept. The pattern is put inside single quotes, so it must not hold one.
std::string wait_for_window(const std::string& name_pattern) {
    std::string found = shell("timeout 20 xdotool search --sync --onlyvisible --name '" +
                              name_pattern + "' 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

std::string focused_window() {
    return shell("xdotool getwindowfocus");
}

void focus_window(const std::string& window) {
    shell("xdotool windowfocus --sync " + window);
}

// Asks the window to close the way a window manager does, with a WM_PROTOCOLS client message that
// carries WM_DELETE_WINDOW.
void send_close_request(const std::string& window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // `window` is the decimal id that xdotool prints.
    message.window = static_cast<xcb_window_t>(std::stoul(window));
    message.type = intern(connection, "WM_PROTOCOLS");
    message.data.data32[0] = intern(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // This round trip makes sure the server has handled the sent event before the connection is
    // closed.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// Each logger line reads "kind keycode server_ms since_ready modifiers". Lines that do not parse,
// or whose kind is neither press nor release (such as "ready"), are skipped.
std::vector<LoggerEvent> logger_events(const std::string& output) {
    std::vector<LoggerEvent> events;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        LoggerEvent event{};
        long since_ready = 0;
        if (words >> kind >> event.keycode >> event.server_ms &&
            (kind == "press" || kind == "release")) {
            // since_ready is read and dropped; modifiers stays 0 when it is missing, because
            // `event` was value-initialised.
            words >> since_ready >> event.modifiers;
            event.down = kind == "press";
            events.push_back(event);
        }
    }
    return events;
}

// An X keycode is the scan code plus 8, so a scan code of 10 matches keycode 18.
bool is_instrument_key(int keycode) {
    for (const auto& [letter, scan_code] : vk) {
        if (scan_code + 8 == keycode) {
            return true;
        }
    }
    return false;
}

KeyLoggerProcess::KeyLoggerProcess() {
    process_ = std::make_unique<ChildProcess>(KEY_LOGGER_PATH, ChildOptions{});
    // The logger prints "ready" before its window is looked for. If it never prints that, the
    // constructor throws with the logger's error output.
    if (!process_->wait_for_output("ready\n")) {
        throw std::runtime_error("the key logger did not start: " + process_->error_output());
    }
    window_ = wait_for_window("^Velmora key logger$");
}

void take_in_output(ChildProcess& process) {
    // `before` starts at the largest size_t, so the loop runs at least once. It stops when a 2 ms
    // wait brings no new bytes.
    for (std::size_t before = ~std::size_t{0}; before != process.output().size();) {
        before = process.output().size();
        process.wait_for_output("\x01", 1, 2ms);  // never printed: reads what has come
    }
}

std::vector<LoggerEvent> KeyLoggerProcess::events() {
    // The whole output is parsed again on each call, so the result is every event since the logger
    // started.
    take_in_output(*process_);
    return logger_events(process_->output());
}

// Polls every 20 ms for up to 20 s, counting presses and releases of instrument keys since the
// start. Gives false when fewer than `count` have come by then.
bool KeyLoggerProcess::wait_for_instrument_keys(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t seen = 0;
        for (const LoggerEvent& event : events()) {
            seen += is_instrument_key(event.keycode) ? 1 : 0;
        }
        if (seen >= count) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string e2e_settings(const std::string& more_settings) {
    const std::string c4_lowest = settings_file_text(4);
    if (more_settings.empty()) {
        return c4_lowest;
    }
    // The last character of the settings text, the object's closing brace, is dropped so that more
    // members can be appended. For example, `"a": 1` gives the same text ending in `, "a": 1}`.
    return c4_lowest.substr(0, c4_lowest.size() - 1) + ", " + more_settings + "}";
}

WindowEditionProcess::WindowEditionProcess(
    const std::vector<std::pair<std::string, std::string>>& midi_files,
    const std::string& more_settings) {
    write_file(folder_.path() / "configure.json", e2e_settings(more_settings));
    std::filesystem::create_directory(folder_.path() / "midi");
    for (const auto& [name, bytes] : midi_files) {
        // u8path keeps UTF-8 names, such as the tests' Chinese file names, as they are written.
        write_file(folder_.path() / "midi" / std::filesystem::u8path(name), bytes);
    }
    ChildOptions options;
    options.working_directory = folder_.path();
    process_ = std::make_unique<ChildProcess>(VELMORA_WINDOW_PATH, options);
}

const std::string& WindowEditionProcess::wait_for_main_window() {
    // Only a found id is cached; an empty result makes the next call search again.
    if (window_.empty()) {
        window_ = wait_for_window("^Velmora$");
    }
    return window_;
}

void WindowEditionProcess::double_click_first_entry() {
    // Two button-1 clicks 80 ms apart at row 0. A busy machine may take them as two single clicks.
    shell("xdotool mousemove --window " + wait_for_main_window() + " " +
          std::to_string(first_entry_x) + " " + std::to_string(first_entry_y) +
          " click --repeat 2 --delay 80 1");
}

void WindowEditionProcess::right_click_first_entry() {
    shell("xdotool mousemove --window " + wait_for_main_window() + " " +
          std::to_string(first_entry_x) + " " + std::to_string(first_entry_y) + " click 3");
}

void WindowEditionProcess::right_click_below_the_entries() {
    constexpr int below_the_entries_y = 300;
    shell("xdotool mousemove --window " + wait_for_main_window() + " " +
          std::to_string(first_entry_x) + " " + std::to_string(below_the_entries_y) + " click 3");
}

void WindowEditionProcess::press_escape() {
    // Focuses the main window first so that the Escape goes to it.
    focus_window(wait_for_main_window());
    shell("xdotool key Escape");
}

// Gives `count` notes that cycle through C, D, E, F and G, with their starts `spacing_ms` apart
// and each held for half of that, rounded down. With a spacing of 101, a note lasts 50 ms and the
// gap after it is 51, so the starts stay 101 apart.
std::string dense_tune(int count, int spacing_ms) {
    const int notes[] = {60, 62, 64, 65, 67};
    MidiFileWriter file(0, ticks_per_quarter);
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, 500000);
    auto length = static_cast<std::uint32_t>(spacing_ms / 2);
    for (int i = 0; i < count; ++i) {
        int note = notes[i % 5];
        // The first note starts at tick 0. Each later note-on waits out the remainder of the
        // previous spacing after the previous note-off.
        track.note_on(i == 0 ? 0 : static_cast<std::uint32_t>(spacing_ms) - length, 0, note, 80);
        track.note_off(length, 0, note);
    }
    track.end_of_track(0);
    std::vector<std::uint8_t> bytes = file.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Each of the `count` cycles takes 200 ms. G5 is held for 150 ms of it, and C4 is struck and
// released inside that hold.
std::string tune_striking_g(int count) {
    constexpr int g5 = 79;
    constexpr int c4 = 60;
    MidiFileWriter file(0, ticks_per_quarter);
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, 500000);
    for (int i = 0; i < count; ++i) {
        // Delta times: g on, z on 50 ms later, z off at 100, g off at 150, next g at 200.
        track.note_on(i == 0 ? 0 : 50, 0, g5, 80);
        track.note_on(50, 0, c4, 80);
        track.note_off(50, 0, c4);
        track.note_off(50, 0, g5);
    }
    track.end_of_track(0);
    std::vector<std::uint8_t> bytes = file.bytes();
    return std::string(bytes.begin(), bytes.end());
}

void press_stop_chord() {
    // xdotool types through the XTEST virtual keyboard.
    shell("xdotool key ctrl+shift+g");
}

// Gives the id of the first slave keyboard whose name lacks "XTEST", or nothing when there is none
// or the server gives no reply. The version query comes first because the server expects it before
// XInput 2 requests.
std::optional<std::uint16_t> second_keyboard() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::optional<std::uint16_t> found;
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    xcb_input_xi_query_device_reply_t* devices = xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr);
    if (version != nullptr && devices != nullptr) {
        for (auto info = xcb_input_xi_query_device_infos_iterator(devices); info.rem > 0 && !found;
             xcb_input_xi_device_info_next(&info)) {
            std::string name(xcb_input_xi_device_info_name(info.data),
                             xcb_input_xi_device_info_name_length(info.data));
            if (info.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD &&
                name.find("XTEST") == std::string::npos) {
                found = info.data->deviceid;
            }
        }
    }
    std::free(devices);
    std::free(version);
    xcb_disconnect(connection);
    return found;
}

void press_keys_on(std::uint16_t device, const std::vector<std::pair<int, bool>>& keys) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // XInput 1's device key events, which XTEST sends as coming from the device named.
    xcb_query_extension_reply_t* xinput = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, 15, "XInputExtension"), nullptr);
    if (xinput == nullptr || !xinput->present) {
        std::free(xinput);
        xcb_disconnect(connection);
        throw std::runtime_error("the display has no XInput extension");
    }
    // In XInput 1, the extension's first event is DeviceValuator, followed by DeviceKeyPress and
    // then DeviceKeyRelease.
    const std::uint8_t device_key_press = xinput->first_event + 1;
    const std::uint8_t device_key_release = xinput->first_event + 2;
    std::free(xinput);
    for (const auto& [keycode, down] : keys) {
        // The request is checked, so a refusal throws at the key it happened on, after the
        // connection is closed.
        xcb_generic_error_t* error = xcb_request_check(
            connection,
            xcb_test_fake_input_checked(connection, down ? device_key_press : device_key_release,
                                        static_cast<std::uint8_t>(keycode), XCB_CURRENT_TIME,
                                        XCB_NONE, 0, 0, static_cast<std::uint8_t>(device)));
        if (error != nullptr) {
            std::free(error);
            xcb_disconnect(connection);
            throw std::runtime_error("the server refused a key event of device " +
                                     std::to_string(device));
        }
        // A short pause between events, so each is sent apart from the next.
        std::this_thread::sleep_for(6ms);
    }
    xcb_disconnect(connection);
}

void press_stop_chord_on(std::uint16_t device) {
    // Control, Shift and g go down in that order and come up in the reverse order.
    press_keys_on(device, {{keycode_control_left, true},
                           {keycode_shift_left, true},
                           {keycode_g, true},
                           {keycode_g, false},
                           {keycode_shift_left, false},
                           {keycode_control_left, false}});
}

namespace {

// The server names the new master's keyboards by adding " keyboard" and " XTEST keyboard" to this
// name, and the constructor looks them up by those names.
constexpr char second_master_name[] = "velmora-test";

void change_hierarchy(xcb_connection_t* connection, const void* change) {
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_input_xi_change_hierarchy_checked(
                        connection, 1, static_cast<const xcb_input_hierarchy_change_t*>(change)));
    std::free(error);
    if (error != nullptr) {
        throw std::runtime_error("the server refused to change its input devices");
    }
}

}  // namespace

// Adds a master device and records the ids of its keyboard and its XTEST keyboard. Throws when
// either is not found.
SecondMasterDevice::SecondMasterDevice() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::free(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    // The add_master request is its 8-byte head followed by the name, padded to a multiple of 4
    // bytes.
    struct {
        xcb_input_add_master_t head;
        char name[16];
    } add{};
    constexpr std::size_t name_length = sizeof second_master_name - 1;
    add.head.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_ADD_MASTER;
    // The length is counted in 4-byte units. The 12-character name needs 12 bytes, so the length
    // is (8 + 12) / 4 = 5.
    add.head.len = static_cast<std::uint16_t>((sizeof add.head + (name_length + 3) / 4 * 4) / 4);
    add.head.name_len = name_length;
    add.head.send_core = 1;
    add.head.enable = 1;
    std::memcpy(add.name, second_master_name, name_length);
    try {
        change_hierarchy(connection, &add);
    } catch (...) {
        xcb_disconnect(connection);
        throw;
    }
    const std::string keyboard_name = std::string(second_master_name) + " keyboard";
    const std::string xtest_name = std::string(second_master_name) + " XTEST keyboard";
    xcb_input_xi_query_device_reply_t* devices = xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr);
    for (auto info = xcb_input_xi_query_device_infos_iterator(devices); devices && info.rem > 0;
         xcb_input_xi_device_info_next(&info)) {
        std::string name(xcb_input_xi_device_info_name(info.data),
                         xcb_input_xi_device_info_name_length(info.data));
        // A later device with the same name overrides an earlier one.
        keyboard_ = name == keyboard_name ? info.data->deviceid : keyboard_;
        xtest_keyboard_ = name == xtest_name ? info.data->deviceid : xtest_keyboard_;
    }
    std::free(devices);
    xcb_disconnect(connection);
    if (keyboard_ == 0 || xtest_keyboard_ == 0) {
        throw std::runtime_error("the new master device has no XTEST keyboard");
    }
}

// Removes the master through its keyboard's id and leaves its slaves floating. A refusal is
// swallowed, so the destructor never throws.
SecondMasterDevice::~SecondMasterDevice() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::free(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    xcb_input_remove_master_t remove{};
    remove.type = XCB_INPUT_HIERARCHY_CHANGE_TYPE_REMOVE_MASTER;
    // The remove_master request is 8 bytes, which is 2 units of 4 bytes.
    remove.len = sizeof remove / 4;
    remove.deviceid = keyboard_;
    remove.return_mode = XCB_INPUT_CHANGE_MODE_FLOAT;
    try {
        change_hierarchy(connection, &remove);
    } catch (...) {
    }
    xcb_disconnect(connection);
}

}  // namespace velmora::testing
