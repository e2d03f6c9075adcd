// The hotkey skeleton that every system shares, driven through a back end whose grab and
// event wait the test scripts: how calls reach the facility's thread, how a callback may
// unregister its own chord, what destruction gives up, and what becomes of the calls once the
// event wait has ended early.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hotkey_service.h"

namespace velmora::platform::detail {
namespace {

const HotkeyChord stop_chord = {"control", "shift", "g"};
const HotkeyChord pause_chord = {"control", "shift", "p"};
const HotkeyChord quit_chord = {"control", "shift", "q"};

void ignore(const std::string&) {}

// Grabs every chord; its event wait sleeps until woken and then does what the test asked for.
class ScriptedHotkeys final : public HotkeyService {
public:
    // `let_go` collects the ids given up, and outlives the service.
    explicit ScriptedHotkeys(std::vector<int>& let_go) : let_go_(let_go) { start(); }
    ~ScriptedHotkeys() override { stop(); }

    // Waits until the facility's thread sleeps in its event wait, with every wake-up before
    // taken.
    void wait_until_waiting() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_; });
    }

    // The next wake-up ends the event wait as a failed one, with `reason`.
    void end_at_next_wake(std::string reason) {
        std::lock_guard lock(mutex_);
        ending_ = std::move(reason);
    }

    // The next wake-up is refused, with `reason`, and wakes nothing.
    void refuse_next_wake(std::string reason) {
        std::lock_guard lock(mutex_);
        refusing_ = std::move(reason);
    }

    // Presses the chord named `text` on the facility's thread, and returns once its callback
    // has returned.
    void press(const std::string& text) {
        std::unique_lock lock(mutex_);
        presses_.push_back(ids_.at(text));
        woken_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return presses_.empty() && waiting_; });
    }

    int id_of(const std::string& text) {
        std::lock_guard lock(mutex_);
        return ids_.at(text);
    }

    // How many times grab() ran.
    int grabs() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(ids_.size());
    }

private:
    HotkeyOutcome grab(int id, const key_chord::ChordKeys&, const std::string& text) override {
        std::lock_guard lock(mutex_);
        ids_[text] = id;
        return {};
    }

    std::string let_go(int id) override {
        let_go_.push_back(id);
        return {};
    }

    system_types::Outcome wait_for_events() override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return woken_; });
        waiting_ = false;
        woken_ = false;
        if (!ending_.empty()) {
            return system_types::Failure{ending_};
        }
        while (!presses_.empty()) {
            int id = presses_.front();
            lock.unlock();
            call_back(id);
            lock.lock();
            presses_.erase(presses_.begin());
        }
        return {};
    }

    system_types::Outcome wake() override {
        std::lock_guard lock(mutex_);
        if (!refusing_.empty()) {
            return system_types::Failure{std::exchange(refusing_, {})};
        }
        woken_ = true;
        changed_.notify_all();
        return {};
    }

    std::vector<int>& let_go_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool woken_ = false;
    std::string ending_;
    std::string refusing_;
    std::vector<int> presses_;
    std::map<std::string, int> ids_;
};

TEST(HotkeyService, CallsAfterTheEventWaitEndedEarlyFailAsUnavailableInsteadOfWaiting) {
    std::vector<int> let_go;
    ScriptedHotkeys hotkeys(let_go);
    ASSERT_TRUE(hotkeys.register_chord(stop_chord, ignore).ok());
    hotkeys.wait_until_waiting();
    hotkeys.end_at_next_wake("等待事件失败（测试）");

    // Queued while the thread waits; its wake-up ends the wait, and the loop with it.
    HotkeyOutcome queued = hotkeys.register_chord(pause_chord, ignore);
    EXPECT_EQ(queued.kind(), HotkeyFailure::unavailable);
    EXPECT_NE(queued.reason().find("等待事件失败（测试）"), std::string::npos) << queued.reason();

    // Handed over after the end.
    for (HotkeyOutcome later :
         {hotkeys.register_chord(quit_chord, ignore), hotkeys.unregister_chord(stop_chord)}) {
        EXPECT_EQ(later.kind(), HotkeyFailure::unavailable);
        EXPECT_NE(later.reason().find("等待事件失败（测试）"), std::string::npos) << later.reason();
    }
    EXPECT_EQ(hotkeys.grabs(), 1);
    // Destroying it returns too, though nothing can be given up any more.
}

TEST(HotkeyService, RefusedWakeUpTakesTheCallBackAndTheServiceGoesOn) {
    std::vector<int> let_go;
    ScriptedHotkeys hotkeys(let_go);
    hotkeys.wait_until_waiting();
    hotkeys.refuse_next_wake("消息队列已满（测试）");

    HotkeyOutcome refused = hotkeys.register_chord(stop_chord, ignore);
    EXPECT_EQ(refused.kind(), HotkeyFailure::unavailable);
    EXPECT_NE(refused.reason().find("无法把请求交给热键线程：消息队列已满（测试）"),
              std::string::npos)
        << refused.reason();
    EXPECT_EQ(hotkeys.grabs(), 0) << "the refused request ran all the same";

    HotkeyOutcome taken = hotkeys.register_chord(stop_chord, ignore);
    EXPECT_TRUE(taken.ok()) << taken.reason();
}

TEST(HotkeyService, CallbackMayUnregisterItsOwnChordAndDestructionGivesUpTheRestLastFirst) {
    std::vector<int> let_go;
    std::vector<std::string> events;
    int stop_id = 0;
    int pause_id = 0;
    int quit_id = 0;
    {
        ScriptedHotkeys hotkeys(let_go);
        ASSERT_TRUE(hotkeys
                        .register_chord(stop_chord,
                                        [&](const std::string& event) {
                                            events.push_back(event);
                                            EXPECT_TRUE(hotkeys.unregister_chord(stop_chord).ok());
                                        })
                        .ok());
        ASSERT_TRUE(hotkeys.register_chord(pause_chord, ignore).ok());
        ASSERT_TRUE(hotkeys.register_chord(quit_chord, ignore).ok());
        stop_id = hotkeys.id_of("control+shift+g");
        pause_id = hotkeys.id_of("control+shift+p");
        quit_id = hotkeys.id_of("control+shift+q");

        hotkeys.press("control+shift+g");
        hotkeys.press("control+shift+g");
        EXPECT_EQ(events, std::vector<std::string>{"control+shift+g"});
        EXPECT_EQ(let_go, std::vector<int>{stop_id});
    }
    EXPECT_EQ(let_go, (std::vector<int>{stop_id, quit_id, pause_id}));
}

}  // namespace
}  // namespace velmora::platform::detail
