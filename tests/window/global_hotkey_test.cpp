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

#include "display_kept_alive.h"
#include "velmora/platform/global_hotkey.h"

namespace {

using velmora::platform::GlobalHotkey;
using velmora::platform::HotkeyChord;
using velmora::platform::HotkeyFailure;
using velmora::platform::HotkeyResult;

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

class DisplayKeptAliveForAllTests : public ::testing::Environment {
public:
    void SetUp() override { held_ = std::make_unique<velmora::testing::DisplayKeptAlive>(); }
    void TearDown() override { held_.reset(); }

private:
    std::unique_ptr<velmora::testing::DisplayKeptAlive> held_;
};

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

class GlobalHotkeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
        }
    }
};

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
    ASSERT_TRUE(hotkey.register_chord(stop_chord, log.counter("stop")).ok());
    ASSERT_TRUE(hotkey.register_chord(marker_chord, log.counter("marker")).ok());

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
        HotkeyResult taken = second.register_chord(stop_chord, log.counter("second"));
        EXPECT_EQ(taken.failure, HotkeyFailure::conflict);
        EXPECT_NE(taken.description.find("control+shift+g"), std::string::npos)
            << taken.description;
        EXPECT_NE(taken.description.find("BadAccess"), std::string::npos) << taken.description;
        // The refused registration holds nothing that unregistering could give up.
        EXPECT_EQ(second.unregister_chord(stop_chord).failure, HotkeyFailure::unregister_failed);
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
    HotkeyResult again = hotkey.register_chord({"shift", "control", "G"}, log.counter("again"));
    EXPECT_EQ(again.failure, HotkeyFailure::conflict) << again.description;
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
        HotkeyResult result = hotkey.register_chord(c.chord, [](const std::string&) {});
        EXPECT_EQ(result.failure, HotkeyFailure::invalid_chord) << result.description;
        EXPECT_NE(result.description.find(c.reason), std::string::npos) << result.description;
    }
    EXPECT_TRUE(hotkey.register_chord({"alt", "super", "f12"}, [](const std::string&) {}).ok());
    EXPECT_TRUE(hotkey.register_chord({"Control", "7"}, [](const std::string&) {}).ok());
}

TEST_F(GlobalHotkeyTest, UnregisteringAChordNeverRegisteredFails) {
    GlobalHotkey hotkey;
    HotkeyResult result = hotkey.unregister_chord(stop_chord);
    EXPECT_EQ(result.failure, HotkeyFailure::unregister_failed);
    EXPECT_NE(result.description.find("control+shift+g"), std::string::npos);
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

TEST(GlobalHotkeyWithoutDisplay, RegisteringSaysTheDisplayIsMissing) {
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    HotkeyResult result;
    HotkeyResult given_up;
    {
        GlobalHotkey hotkey;
        result = hotkey.register_chord(stop_chord, [](const std::string&) {});
        given_up = hotkey.unregister_chord(stop_chord);
    }
    if (display != nullptr) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    }
    EXPECT_EQ(result.failure, HotkeyFailure::unavailable);
    EXPECT_NE(result.description.find("DISPLAY"), std::string::npos) << result.description;
    EXPECT_EQ(given_up.failure, HotkeyFailure::unregister_failed);
}

}  // namespace
