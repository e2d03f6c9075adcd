// The system-wide hotkey facility against a real X server: chords pressed through XTEST by
// xdotool, as a user's keyboard would press them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <xcb/xcb.h>

#include "velmora/platform/global_hotkey.h"
#include "velmora/platform/key_input.h"
#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace {

using velmora::platform::GlobalHotkey;
using velmora::platform::HotkeyChord;
using velmora::platform::HotkeyFailure;
using velmora::platform::HotkeyOutcome;

const HotkeyChord stop_chord = {"control", "shift", "g"};
// Pressed after the key under test: once its callback has come, every earlier press has been
// delivered too, since the server hands one client its events in order.
const HotkeyChord marker_chord = {"control", "shift", "h"};

constexpr std::chrono::seconds callback_timeout{10};

// Counts the presses of each chord and remembers on which thread they came.
class PressLog {
public:
    velmora::platform::HotkeyCallback counter(const std::string& name) {
        return [this, name](const std::string& event) {
            std::lock_guard lock(mutex_);
            ++counts_[name];
            events_[name] = event;
            thread_ = std::this_thread::get_id();
            changed_.notify_all();
        };
    }

    // Waits until `name` has been pressed `count` times in all; gives whether it was.
    bool wait_for(const std::string& name, int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, callback_timeout, [&] { return counts_[name] >= count; });
    }

    int count(const std::string& name) {
        std::lock_guard lock(mutex_);
        return counts_[name];
    }

    std::string event(const std::string& name) {
        std::lock_guard lock(mutex_);
        return events_[name];
    }

    std::thread::id thread() {
        std::lock_guard lock(mutex_);
        return thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::string> events_;
    std::thread::id thread_;
};

void press(const std::string& keys) {
    std::string command = "xdotool key " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Registers the stop chord and the marker chord, each counted in `log` under its own name.
::testing::AssertionResult register_stop_and_marker(GlobalHotkey& hotkey, PressLog& log) {
    for (const auto& [chord, name] : {std::pair{stop_chord, "stop"}, {marker_chord, "marker"}}) {
        HotkeyOutcome outcome = hotkey.register_chord(chord, log.counter(name));
        if (!outcome.ok()) {
            return ::testing::AssertionFailure() << name << ": " << outcome.reason();
        }
    }
    return ::testing::AssertionSuccess();
}

// Presses the marker chord and, once it has called back, gives how often the stop chord had.
int stops_before_the_marker(PressLog& log) {
    press("ctrl+shift+h");
    if (!log.wait_for("marker", 1)) {
        ADD_FAILURE() << "the marker chord did not call back";
        return -1;
    }
    return log.count("stop");
}

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new velmora::testing::DisplayKeptAliveForAllTests);

using GlobalHotkeyTest = velmora::testing::NeedsXDisplay;

TEST_F(GlobalHotkeyTest, PressCallsBackOnTheFacilityThreadWhateverTheLockKeys) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(hotkey.register_chord(stop_chord, log.counter("stop")).ok());

    press("ctrl+shift+g");
    ASSERT_TRUE(log.wait_for("stop", 1));
    EXPECT_EQ(log.event("stop"), "control+shift+g");
    EXPECT_NE(log.thread(), std::this_thread::get_id());

    // Each lock key toggled on, the chord pressed, the lock toggled off again.
    press("Caps_Lock ctrl+shift+g Caps_Lock");
    EXPECT_TRUE(log.wait_for("stop", 2)) << "with CapsLock on";
    press("Num_Lock ctrl+shift+g Num_Lock");
    EXPECT_TRUE(log.wait_for("stop", 3)) << "with NumLock on";
    press("Caps_Lock Num_Lock ctrl+shift+g Num_Lock Caps_Lock");
    EXPECT_TRUE(log.wait_for("stop", 4)) << "with both locks on";
}

TEST_F(GlobalHotkeyTest, OtherModifiersAndUnregisteredChordsDoNotCallBack) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(register_stop_and_marker(hotkey, log));

    press("g ctrl+g shift+g ctrl+alt+shift+g ctrl+shift+h");
    ASSERT_TRUE(log.wait_for("marker", 1));
    EXPECT_EQ(log.count("stop"), 0);

    ASSERT_TRUE(hotkey.unregister_chord(stop_chord).ok());
    press("ctrl+shift+g ctrl+shift+h");
    ASSERT_TRUE(log.wait_for("marker", 2));
    EXPECT_EQ(log.count("stop"), 0) << "called back after unregistering";
}

TEST_F(GlobalHotkeyTest, ChordHeldByAnotherClientIsAConflictUntilItIsGivenUp) {
    PressLog log;
    GlobalHotkey first;
    ASSERT_TRUE(first.register_chord(stop_chord, log.counter("first")).ok());

    {
        GlobalHotkey second;
        HotkeyOutcome taken = second.register_chord(stop_chord, log.counter("second"));
        EXPECT_EQ(taken.kind(), HotkeyFailure::conflict);
        EXPECT_NE(taken.reason().find("control+shift+g"), std::string::npos) << taken.reason();
        EXPECT_NE(taken.reason().find("BadAccess"), std::string::npos) << taken.reason();
        // The refused registration holds nothing that unregistering could give up.
        EXPECT_EQ(second.unregister_chord(stop_chord).kind(), HotkeyFailure::unregister_failed);
    }

    // The refusal dropped every variant the second client had been granted: the first still
    // gets each press, in every lock state.
    press("ctrl+shift+g Caps_Lock ctrl+shift+g Caps_Lock");
    ASSERT_TRUE(log.wait_for("first", 2));

    ASSERT_TRUE(first.unregister_chord(stop_chord).ok());
    GlobalHotkey third;
    EXPECT_TRUE(third.register_chord(stop_chord, log.counter("third")).ok());
    press("ctrl+shift+g");
    EXPECT_TRUE(log.wait_for("third", 1));
    EXPECT_EQ(log.count("second"), 0);
}

TEST_F(GlobalHotkeyTest, SameChordTwiceInOneHandleIsAConflict) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(hotkey.register_chord(stop_chord, log.counter("stop")).ok());
    HotkeyOutcome again = hotkey.register_chord({"shift", "control", "G"}, log.counter("again"));
    EXPECT_EQ(again.kind(), HotkeyFailure::conflict) << again.reason();
}

TEST_F(GlobalHotkeyTest, InvalidChordsAreRefusedWithTheirReason) {
    struct Case {
        HotkeyChord chord;
        std::string reason;
    };
    const Case cases[] = {
        {{}, "缺少非修饰键"},
        {{"control", "shift"}, "缺少非修饰键"},
        {{"control", "g", "h"}, "只能有一个非修饰键"},
        {{"control", "control", "g"}, "出现了两次"},
        {{"ctrl", "g"}, "未知的键名“ctrl”"},
        {{"control", "f13"}, "未知的键名“f13”"},
        {{"control", "f01"}, "未知的键名“f01”"},
        {{"control", "é"}, "未知的键名"},
        {{"control", ""}, "未知的键名"},
    };
    GlobalHotkey hotkey;
    for (const Case& c : cases) {
        HotkeyOutcome result = hotkey.register_chord(c.chord, [](const std::string&) {});
        EXPECT_EQ(result.kind(), HotkeyFailure::invalid_chord) << result.reason();
        EXPECT_NE(result.reason().find(c.reason), std::string::npos) << result.reason();
    }
    EXPECT_TRUE(hotkey.register_chord({"alt", "super", "f12"}, [](const std::string&) {}).ok());
    EXPECT_TRUE(hotkey.register_chord({"Control", "7"}, [](const std::string&) {}).ok());
}

TEST_F(GlobalHotkeyTest, UnregisteringAChordNeverRegisteredFails) {
    GlobalHotkey hotkey;
    HotkeyOutcome result = hotkey.unregister_chord(stop_chord);
    EXPECT_EQ(result.kind(), HotkeyFailure::unregister_failed);
    EXPECT_NE(result.reason().find("control+shift+g"), std::string::npos);
}

TEST_F(GlobalHotkeyTest, CallbackMayUnregisterItsOwnChord) {
    PressLog log;
    GlobalHotkey hotkey;
    auto count = log.counter("stop");
    ASSERT_TRUE(hotkey
                    .register_chord(stop_chord,
                                    [&](const std::string& event) {
                                        count(event);
                                        EXPECT_TRUE(hotkey.unregister_chord(stop_chord).ok());
                                    })
                    .ok());
    ASSERT_TRUE(hotkey.register_chord(marker_chord, log.counter("marker")).ok());
    press("ctrl+shift+g ctrl+shift+g ctrl+shift+h");
    ASSERT_TRUE(log.wait_for("marker", 1));
    EXPECT_EQ(log.count("stop"), 1);
}

// The server drops a press of a key that is down at the core keyboard, whichever device holds
// it down, and no grab sees that press; the chord fires all the same, once per press.
TEST_F(GlobalHotkeyTest, PressWhileItsKeyIsDownAtTheServerCallsBackOnce) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(register_stop_and_marker(hotkey, log));

    press("--delay 0 keydown g");  // a g that a player holds, through the same XTEST device
    press("ctrl+shift+g");
    press("--delay 0 keyup g");
    EXPECT_TRUE(log.wait_for("stop", 1)) << "g held through XTEST, chord through XTEST";

    std::optional<std::uint16_t> keyboard = velmora::testing::second_keyboard();
    if (keyboard) {
        press("--delay 0 keydown g");
        velmora::testing::press_stop_chord_on(*keyboard);
        press("--delay 0 keyup g");
        EXPECT_TRUE(log.wait_for("stop", 2)) << "g held through XTEST, chord on a second keyboard";

        velmora::testing::press_keys_on(*keyboard, {{velmora::testing::keycode_g, true}});
        press("ctrl+shift+g");
        velmora::testing::press_keys_on(*keyboard, {{velmora::testing::keycode_g, false}});
        EXPECT_TRUE(log.wait_for("stop", 3)) << "g held on a second keyboard, chord through XTEST";
    }
    EXPECT_EQ(stops_before_the_marker(log), keyboard ? 3 : 1);
}

// Held past the server's repeat delay, the chord's letter repeats at the grab; that is no
// new press.
TEST_F(GlobalHotkeyTest, ChordHeldDownFiresOnceThoughTheServerRepeatsItsLetter) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(register_stop_and_marker(hotkey, log));

    press("--delay 0 keydown ctrl keydown shift keydown g");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // 660 ms by default
    press("--delay 0 keyup g keyup shift keyup ctrl");
    EXPECT_EQ(stops_before_the_marker(log), 1);
}

// The player types through XTEST like xdotool; its own g never counts as the chord, even while
// the user holds the chord's modifiers.
TEST_F(GlobalHotkeyTest, ThisProcessesOwnKeyPressesNeverCallBack) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(register_stop_and_marker(hotkey, log));
    velmora::system_types::Outcome opened = velmora::platform::open_key_input();
    ASSERT_TRUE(opened.ok()) << opened.reason();

    auto send_g = [](bool down) {
        velmora::system_types::Input input{};
        input.type = velmora::system_types::INPUT_KEYBOARD;
        input.ii.ki.wScan = 0x22;  // g
        input.ii.ki.dwFlags = velmora::system_types::KEYEVENTF_SCANCODE |
                              (down ? 0 : velmora::system_types::KEYEVENTF_KEYUP);
        ASSERT_EQ(velmora::platform::send_input(1, &input, sizeof input), 1U);
    };
    for (int strike = 0; strike < 5; ++strike) {
        send_g(true);
        send_g(false);
    }
    press("--delay 0 keydown ctrl keydown shift");
    for (int strike = 0; strike < 5; ++strike) {
        send_g(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        send_g(false);
    }
    press("--delay 0 keyup shift keyup ctrl");
    EXPECT_EQ(stops_before_the_marker(log), 0);

    // Nothing of them is left to swallow the user's next chord.
    press("ctrl+shift+g");
    EXPECT_TRUE(log.wait_for("stop", 1));
}

TEST_F(GlobalHotkeyTest, ChordFiresWhileAnotherProgramGrabsTheKeyboard) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(hotkey.register_chord(stop_chord, log.counter("stop")).ok());

    xcb_connection_t* game = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(game)).data->root;
    xcb_grab_keyboard_reply_t* grabbed =
        xcb_grab_keyboard_reply(game,
                                xcb_grab_keyboard(game, 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    ASSERT_NE(grabbed, nullptr);
    EXPECT_EQ(grabbed->status, XCB_GRAB_STATUS_SUCCESS);
    std::free(grabbed);

    press("ctrl+shift+g");
    EXPECT_TRUE(log.wait_for("stop", 1));
    xcb_ungrab_keyboard(game, XCB_CURRENT_TIME);
    xcb_disconnect(game);
}

// A further master keyboard (a second seat) has key states of its own, and only the grab
// sees its chords.
TEST_F(GlobalHotkeyTest, ChordOnTheKeyboardOfASecondMasterDeviceCallsBackOnce) {
    PressLog log;
    GlobalHotkey hotkey;
    ASSERT_TRUE(register_stop_and_marker(hotkey, log));
    {
        velmora::testing::SecondMasterDevice second;
        velmora::testing::press_stop_chord_on(second.xtest_keyboard());
        EXPECT_TRUE(log.wait_for("stop", 1));
    }
    EXPECT_EQ(stops_before_the_marker(log), 1);
}

TEST(GlobalHotkeyWithoutDisplay, RegisteringSaysTheDisplayIsMissing) {
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    HotkeyOutcome result;
    HotkeyOutcome given_up;
    {
        GlobalHotkey hotkey;
        result = hotkey.register_chord(stop_chord, [](const std::string&) {});
        given_up = hotkey.unregister_chord(stop_chord);
    }
    if (display != nullptr) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    }
    EXPECT_EQ(result.kind(), HotkeyFailure::unavailable);
    EXPECT_NE(result.reason().find("DISPLAY"), std::string::npos) << result.reason();
    EXPECT_EQ(given_up.kind(), HotkeyFailure::unregister_failed);
}

}  // namespace
