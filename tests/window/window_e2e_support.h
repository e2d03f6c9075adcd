// The real window edition under X, driven as a user drives it: mouse and keys through XTEST
// (xdotool), its console lines read from its standard output, and a key logger window of the
// test suite standing in for the game.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "display_kept_alive.h"

namespace velmora::testing {

// Runs `command` through the shell; gives its standard output without the last line break.
std::string shell(const std::string& command);

// The id of the first visible window whose name matches `name_pattern` (a regular
// expression), once one is there; empty when none came within 20 s.
std::string wait_for_window(const std::string& name_pattern);

// The window that has the input focus.
std::string focused_window();

// Gives the input focus to `window` and waits until the server has done so.
void focus_window(const std::string& window);

// Asks `window` to close as the frame's close button does (WM_DELETE_WINDOW).
void send_close_request(const std::string& window);

// Reads what `process` has written to its standard output so far, without waiting for more.
void take_in_output(ChildProcess& process);

// One line of the key logger: "press <keycode> <server ms> <ms since ready> <state>".
struct LoggerEvent {
    bool down;
    int keycode;
    std::uint32_t server_ms;
    unsigned modifiers;  // the event's modifier state (XCB_MOD_MASK_…)
};
std::vector<LoggerEvent> logger_events(const std::string& output);

// X keycodes of the instrument's 21 keys.
bool is_instrument_key(int keycode);

// Keycodes of the chord's modifiers, which reach the focused window; the chord's G does not.
constexpr int keycode_control_left = 37;
constexpr int keycode_shift_left = 50;
constexpr int keycode_g = 42;

// The key logger, started and focused.
class KeyLoggerProcess {
public:
    KeyLoggerProcess();
    ChildProcess& process() { return *process_; }
    const std::string& window() const { return window_; }
    // All events logged so far.
    std::vector<LoggerEvent> events();
    // Waits until `count` instrument key events have been logged; gives whether they were.
    bool wait_for_instrument_keys(std::size_t count);

private:
    std::unique_ptr<ChildProcess> process_;
    std::string window_;
};

// `Velmora（窗口版）` in a working folder of its own with settings (the lowest row at C4, and
// `more_settings`, JSON members, after them) and a midi/ folder holding `midi_files` (name,
// bytes).
class WindowEditionProcess {
public:
    WindowEditionProcess(const std::vector<std::pair<std::string, std::string>>& midi_files,
                         const std::string& more_settings = "");

    ChildProcess& process() { return *process_; }
    // Waits for the main window; gives its id (empty when it did not come).
    const std::string& wait_for_main_window();
    // Double-clicks the first entry of the list with the mouse.
    void double_click_first_entry();
    // Right-clicks the first entry of the list with the mouse, which opens its menu.
    void right_click_first_entry();
    // Right-clicks the list's empty part below the entries, which opens the list's own menu.
    void right_click_below_the_entries();
    // The working folder, with configure.json and midi/.
    const std::filesystem::path& folder() const { return folder_.path(); }
    // Gives the window the focus and presses Esc.
    void press_escape();

private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> process_;
    std::string window_;
};

// A tune of `count` short notes, one every `spacing_ms`, on the lowest row's keys z x c v b
// (C4 D4 E4 F4 G4), which share no key with the chord.
std::string dense_tune(int count, int spacing_ms);

// A tune that strikes the middle row's g (G5) every 200 ms and holds it 150 ms, for `count`
// strikes, with a lowest-row z (C4) 50 ms after each g, so that a message falls due every
// 50 ms and a stop is noticed by the player within the grace period.
std::string tune_striking_g(int count);

// The settings of the end-to-end tests (the lowest row at C4) with `more_settings`, JSON
// members, after them.
std::string e2e_settings(const std::string& more_settings = "");

// Presses the stop chord through XTEST.
void press_stop_chord();

// The id of a keyboard of the display other than XTEST's, as a user's second keyboard would
// be (Xvfb's own keyboard under Xvfb); nothing when the display has none.
std::optional<std::uint16_t> second_keyboard();

// Sends key events (keycode, down) as keyboard `device` (an XInput device id), through
// XTEST's events for a given device, with xdotool's pace: 6 ms after each.
void press_keys_on(std::uint16_t device, const std::vector<std::pair<int, bool>>& keys);

// Presses the stop chord on keyboard `device`, as press_keys_on does.
void press_stop_chord_on(std::uint16_t device);

// A second master pointer and keyboard pair, as XInput 2 makes for a second seat, for as long
// as the object lives. Throws std::runtime_error when the server refuses it.
class SecondMasterDevice {
public:
    SecondMasterDevice();
    ~SecondMasterDevice();
    SecondMasterDevice(const SecondMasterDevice&) = delete;
    SecondMasterDevice& operator=(const SecondMasterDevice&) = delete;
    // The XTEST keyboard that the server gives the new master.
    std::uint16_t xtest_keyboard() const { return xtest_keyboard_; }

private:
    std::uint16_t keyboard_ = 0;
    std::uint16_t xtest_keyboard_ = 0;
};

}  // namespace velmora::testing
