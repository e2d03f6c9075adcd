// The XTEST layer under a real X server: what a focused window sees of the keys that the core
// presses and releases, and what stays down at the server when a process of ours ends.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "child_process.h"
#include "platform_parts.h"
#include "velmora/core/play/instrument.h"
#include "velmora/platform/key_input.h"
#include "x11_key_logger.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::ChildOptions;
using testing::ChildProcess;
using testing::KeyStroke;
using testing::LoggedKey;
using testing::X11KeyLogger;

constexpr auto generous = 10s;

// The space bar closes every test's events: once its release has arrived, everything sent
// before it has arrived too.
constexpr std::uint16_t marker_scan_code = 0x39;
constexpr std::uint8_t marker_keycode = 65;

// The X keycodes of the evdev keymap for the instrument's letters.
constexpr std::uint8_t keycode_z = 52;
constexpr std::uint8_t keycode_x = 53;

KeyStroke press(std::uint8_t keycode) {
    return {true, keycode};
}
KeyStroke release(std::uint8_t keycode) {
    return {false, keycode};
}

std::uint32_t send_scan_code(std::uint16_t scan_code, bool down) {
    std::uint32_t extra = 0;
    system_types::Input input{};
    input.type = system_types::INPUT_KEYBOARD;
    input.ii.ki.wScan = scan_code;
    input.ii.ki.dwFlags =
        system_types::KEYEVENTF_SCANCODE | (down ? 0 : system_types::KEYEVENTF_KEYUP);
    input.ii.ki.dwExtraInfo = &extra;
    return platform::send_input(1, &input, static_cast<int>(sizeof(system_types::Input)));
}

class XtestKeys : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "needs an X display; DISPLAY is not set";
        }
        // The core's press_key and release_key type into the real display here.
        hand_platform_to_core();
        logger_ = std::make_unique<X11KeyLogger>();
        ASSERT_EQ(testing::keys_down_at_server(), std::set<std::uint8_t>{})
            << "keys were down before the test began: an earlier process left them";
        system_types::Outcome opened = platform::open_key_input();
        ASSERT_TRUE(opened.ok()) << opened.reason();
    }

    void TearDown() override {
        if (!logger_) {
            return;  // skipped
        }
        EXPECT_TRUE(logger_->has_focus()) << "another window took the focus during the test";
        platform::release_keys_at_system();
        testing::release_keys_left_down();
    }

    // Every event before the marker's, once the marker has gone through.
    std::vector<LoggedKey> events_until_marker() {
        EXPECT_EQ(send_scan_code(marker_scan_code, true), 1U);
        EXPECT_EQ(send_scan_code(marker_scan_code, false), 1U);
        std::vector<LoggedKey> events = logger_->wait_for_stroke(release(marker_keycode), generous);
        EXPECT_GE(events.size(), 2U) << "the marker did not arrive";
        if (events.size() >= 2) {
            events.resize(events.size() - 2);
        }
        return events;
    }

    std::vector<KeyStroke> strokes_until_marker() {
        return testing::strokes_of(events_until_marker());
    }

    std::unique_ptr<X11KeyLogger> logger_;
};

TEST_F(XtestKeys, EveryInstrumentKeyArrivesAsItsEvdevKeycodeInOrder) {
    const std::map<char, std::uint8_t> evdev_keycode = {
        {'z', 52}, {'x', 53}, {'c', 54}, {'v', 55}, {'b', 56}, {'n', 57}, {'m', 58},
        {'a', 38}, {'s', 39}, {'d', 40}, {'f', 41}, {'g', 42}, {'h', 43}, {'j', 44},
        {'q', 24}, {'w', 25}, {'e', 26}, {'r', 27}, {'t', 28}, {'y', 29}, {'u', 30},
    };
    std::vector<KeyStroke> expected;
    // Each key struck alone, then all 21 held together and let go from the top.
    for (char letter : key) {
        press_key(vk.at(letter));
        release_key(vk.at(letter));
        expected.push_back(press(evdev_keycode.at(letter)));
        expected.push_back(release(evdev_keycode.at(letter)));
    }
    for (char letter : key) {
        press_key(vk.at(letter));
        expected.push_back(press(evdev_keycode.at(letter)));
    }
    for (auto letter = key.rbegin(); letter != key.rend(); ++letter) {
        release_key(vk.at(*letter));
        expected.push_back(release(evdev_keycode.at(*letter)));
    }
    EXPECT_EQ(strokes_until_marker(), expected);
    EXPECT_TRUE(pressed_key.empty());
}

TEST_F(XtestKeys, NoteHeldForThreeSecondsStrikesOnceAndIsLetGoAtTheServerBeforeItRepeats) {
    const std::chrono::milliseconds repeat_delay = testing::repeat_delay_at_server();
    press_key(vk.at('z'));
    std::this_thread::sleep_for(3s);

    EXPECT_EQ(testing::keys_down_at_server().count(keycode_z), 0U)
        << "z is still down at the server";
    EXPECT_EQ(pressed_key.count(vk.at('z')), 1U) << "the core must still count z as held";
    release_key(vk.at('z'));  // already let go at the server: sends nothing

    std::vector<LoggedKey> events = events_until_marker();
    ASSERT_EQ(testing::strokes_of(events),
              (std::vector<KeyStroke>{press(keycode_z), release(keycode_z)}));
    std::uint32_t held_ms = events[1].server_time_ms - events[0].server_time_ms;
    EXPECT_LT(held_ms, repeat_delay.count());
    RecordProperty("repeat_delay_ms", static_cast<int>(repeat_delay.count()));
    RecordProperty("held_at_server_ms", static_cast<int>(held_ms));
}

// The scheduling policy of this process's thread named `name`, as the kernel reports it,
// waiting up to `generous` for the thread to take that name; -1 when none does.
int policy_of_thread(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + generous;
    do {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::string comm;
            std::getline(std::ifstream(task.path() / "comm"), comm);
            if (comm == name) {
                return ::sched_getscheduler(static_cast<pid_t>(std::stol(task.path().filename())));
            }
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

TEST_F(XtestKeys, TheRepeatGuardRunsAheadOfOrdinaryWorkWhereTheSystemAllows) {
    rlimit limit{};
    const bool may_raise =
        ::geteuid() == 0 || (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 20);
    // The guard names itself once its policy is set.
    EXPECT_EQ(policy_of_thread("velmora-guard"), may_raise ? SCHED_FIFO : SCHED_OTHER);
}

TEST_F(XtestKeys, PressOfAKeyStillDownAtTheServerStrikesAgain) {
    press_key(vk.at('x'));
    press_key(vk.at('x'));
    release_key(vk.at('x'));
    EXPECT_EQ(strokes_until_marker(),
              (std::vector<KeyStroke>{press(keycode_x), release(keycode_x), press(keycode_x),
                                      release(keycode_x)}));
}

TEST_F(XtestKeys, NoteOnAfterTheEarlyReleaseStrikesAgain) {
    press_key(vk.at('x'));
    logger_->wait_for_stroke(release(keycode_x), generous);
    // What the play does for a note-on of a key that it holds: release, then press.
    release_key(vk.at('x'));
    press_key(vk.at('x'));
    release_key(vk.at('x'));
    EXPECT_EQ(strokes_until_marker(),
              (std::vector<KeyStroke>{press(keycode_x), release(keycode_x), press(keycode_x),
                                      release(keycode_x)}));
}

TEST_F(XtestKeys, KeyOfAProcessThatReturnsFromMainIsReleased) {
    ChildOptions options;
    options.arguments = {"exit"};
    ChildProcess holder(KEY_HOLDER_PATH, options);
    ASSERT_TRUE(holder.wait_for_output("pressed\n")) << holder.error_output();
    EXPECT_EQ(holder.wait_exit(), 0) << holder.error_output();

    // Long enough for a key left down to repeat.
    std::this_thread::sleep_for(testing::repeat_delay_at_server() + 300ms);
    EXPECT_EQ(testing::keys_down_at_server().count(keycode_z), 0U) << "z stayed down at the server";
    EXPECT_EQ(strokes_until_marker(),
              (std::vector<KeyStroke>{press(keycode_z), release(keycode_z)}));
}

class XtestKeysAtSignal : public XtestKeys, public ::testing::WithParamInterface<int> {};

TEST_P(XtestKeysAtSignal, KeyDownWhenTheSignalComesIsReleasedAndTheSignalEndsTheProcess) {
    const int signal_number = GetParam();
    // Spawned programs keep ignored signals ignored, and ours then leaves them so.
    std::signal(signal_number, SIG_DFL);
    ChildOptions options;
    options.arguments = {"strike"};
    ChildProcess holder(KEY_HOLDER_PATH, options);
    ASSERT_TRUE(holder.wait_for_output("pressed\n")) << holder.error_output();
    logger_->wait_for_stroke(press(keycode_z), generous);
    EXPECT_EQ(holder.stop(signal_number), -signal_number) << holder.error_output();

    std::this_thread::sleep_for(testing::repeat_delay_at_server() + 300ms);
    EXPECT_EQ(testing::keys_down_at_server().count(keycode_z), 0U) << "z stayed down at the server";
    std::vector<KeyStroke> strokes = strokes_until_marker();
    ASSERT_GE(strokes.size(), 2U);
    ASSERT_EQ(strokes.size() % 2, 0U) << "z was left down, or a repeat arrived";
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_EQ(strokes[i], i % 2 == 0 ? press(keycode_z) : release(keycode_z)) << "event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, XtestKeysAtSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace velmora
