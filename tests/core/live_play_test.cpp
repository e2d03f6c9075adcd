// Live play against the recording key sink: the frame step of frame_ms on notes that come
// from an input instead of a file, and what is let go when live play ends while the step still
// holds key events back.
#include "velmora/core/play/live_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "default_settings.h"
#include "function_report.h"
#include "recording_key_sink.h"
#include "set_focus.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/settings/settings.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::KeyEvent;

constexpr std::uint16_t z = 0x2C;  // C4 with the base octave of live play

class LivePlay : public ::testing::Test {
protected:
    void SetUp() override { testing::use_default_settings(); }
    void TearDown() override {
        finish(LiveEnd::ended);
        pressed_key.clear();
    }

    // Live play on its own thread, telling the console.
    void start(const LiveOptions& options = {}) { start(console_, options); }
    // The same telling `report`, as the window edition's live entry tells the window.
    void start(PlayReport& report, const LiveOptions& options = {}) {
        ended_ = std::async(std::launch::async, [this, &report, options] {
            return live_play(*inbox_, end_, report, options);
        });
    }
    void send(std::uint8_t status, std::uint8_t note, std::uint8_t velocity) {
        const std::uint8_t bytes[] = {status, note, velocity};
        inbox_->deliver(bytes, sizeof bytes, std::chrono::steady_clock::now());
    }
    // The first `count` events, once the sink has them (within 5 s).
    std::vector<testing::TimedKeyEvent> events(std::size_t count) {
        std::vector<testing::TimedKeyEvent> events = sink_.wait_for_timed_events(count, 5s);
        events.resize(std::min(events.size(), count));
        return events;
    }
    // Ends live play with `how` unless it has ended, and gives how it ended.
    std::optional<LiveEnd> finish(LiveEnd how) {
        if (!ended_.valid()) {
            return std::nullopt;
        }
        if (how == LiveEnd::input_lost) {
            inbox_->report_loss();
        } else {
            end_.request();
        }
        return ended_.get();
    }

    testing::RecordingKeySink sink_;
    std::unique_ptr<LiveInbox> inbox_ = std::make_unique<LiveInbox>();
    StopRequest end_;
    ConsoleReport console_;
    std::future<LiveEnd> ended_;
};

std::vector<KeyEvent> keys_of(const std::vector<testing::TimedKeyEvent>& events) {
    std::vector<KeyEvent> keys;
    for (const testing::TimedKeyEvent& event : events) {
        keys.push_back(event.event);
    }
    return keys;
}

const std::vector<KeyEvent> two_strikes_of_z = {{z, true}, {z, false}, {z, true}, {z, false}};

TEST_F(LivePlay, WithoutFrameMsEveryKeyEventGoesOutAsItsNoteComes) {
    start();
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    send(0x90, 60, 100);
    send(0x90, 60, 0);
    EXPECT_EQ(keys_of(events(4)), two_strikes_of_z);
    EXPECT_EQ(finish(LiveEnd::ended), LiveEnd::ended);
    EXPECT_EQ(sink_.events(), two_strikes_of_z);
}

// Two strikes far shorter than a frame, the second 10 ms after the first: each key stays down
// a frame and up a frame before it is struck again, the step waking by itself with no note to
// wake it.
TEST_F(LivePlay, FrameMsHoldsEachQuickStrikeAFrameAndSpacesTheNextOne) {
    constexpr auto frame = 40ms;
    configure["frame_ms"] = 40;
    start();
    const std::chrono::steady_clock::time_point first_sent = std::chrono::steady_clock::now();
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    std::this_thread::sleep_for(10ms);
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    std::vector<testing::TimedKeyEvent> sent = events(4);
    ASSERT_EQ(keys_of(sent), two_strikes_of_z);
    // The step times the first strike when it takes the note, after it was sent, and each
    // later event a frame after the one before at the earliest; a late wake-up may send one
    // later, never sooner.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        auto after_first =
            std::chrono::duration_cast<std::chrono::microseconds>(sent[i].at - first_sent);
        EXPECT_GE(after_first, static_cast<int>(i) * frame)
            << "event " << i << ": " << after_first.count() << " µs after the first note";
    }
    EXPECT_TRUE(pressed_key.empty());
}

// However live play ends while the frame step still holds back the release of a quick strike,
// the key is let go once and nothing put off is sent after the end.
TEST_F(LivePlay, AnEndWhileTheFrameStepHoldsAReleaseLetsTheKeyGoOnce) {
    for (LiveEnd how : {LiveEnd::ended, LiveEnd::input_lost}) {
        SCOPED_TRACE(how == LiveEnd::ended ? "end requested" : "input lost");
        configure["frame_ms"] = 100;
        start();
        send(0x90, 60, 100);
        send(0x80, 60, 0);
        ASSERT_EQ(keys_of(events(1)), (std::vector<KeyEvent>{{z, true}}));
        EXPECT_EQ(finish(how), how);
        std::this_thread::sleep_for(150ms);  // past the release the step had put off
        EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{{z, true}, {z, false}}));
        EXPECT_TRUE(pressed_key.empty());
        sink_.clear();
        end_.clear();
        inbox_ = std::make_unique<LiveInbox>();
    }
}

// The window's stop asks for the graceful stop: live play ends at the next moment that the frame
// step wakes for, without a note to wake it, and strikes nothing that the step had put off.
TEST_F(LivePlay, AStopEndsAtTheFrameStepsNextMomentWithoutItsPutOffStrike) {
    configure["frame_ms"] = 100;
    std::vector<std::string> texts;
    testing::FunctionReport report([&texts](const std::string& text) { texts.push_back(text); });
    start(report);
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    send(0x90, 60, 100);  // put off until 100 ms after the release, itself put off to 100 ms
    ASSERT_EQ(keys_of(events(1)), (std::vector<KeyEvent>{{z, true}}));
    end_.request_graceful_stop();
    ASSERT_EQ(ended_.wait_for(2s), std::future_status::ready) << "live play waited for a note";
    EXPECT_EQ(ended_.get(), LiveEnd::stopped);
    std::this_thread::sleep_for(250ms);  // past the strike the step had put off
    EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{{z, true}, {z, false}}));
    EXPECT_EQ(texts, std::vector<std::string>{"停止演奏！"});
    EXPECT_TRUE(pressed_key.empty());
}

// A press of the pause chord lets the held key go and mutes the input; the next press lets
// notes strike again.
TEST_F(LivePlay, ThePauseChordLetsGoAndMutesUntilTheNextPress) {
    PausePresses presses(end_);
    LiveOptions options;
    options.pause = &presses;
    std::vector<std::string> texts;
    std::mutex texts_mutex;
    testing::FunctionReport report([&](std::string_view text) {
        std::lock_guard lock(texts_mutex);
        texts.emplace_back(text);
    });
    start(report, options);
    send(0x90, 60, 100);
    ASSERT_EQ(keys_of(events(1)), (std::vector<KeyEvent>{{z, true}}));
    presses.press();
    EXPECT_EQ(keys_of(events(2)), (std::vector<KeyEvent>{{z, true}, {z, false}}));
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    presses.press();
    send(0x90, 60, 100);
    EXPECT_EQ(keys_of(events(3)), (std::vector<KeyEvent>{{z, true}, {z, false}, {z, true}}));
    EXPECT_EQ(finish(LiveEnd::ended), LiveEnd::ended);
    EXPECT_EQ(sink_.events(),
              (std::vector<KeyEvent>{{z, true}, {z, false}, {z, true}, {z, false}}));
    std::lock_guard lock(texts_mutex);
    EXPECT_EQ(texts, (std::vector<std::string>{"暂停演奏", "继续演奏"}));
}

// Notes before the switch to the game and while it is away strike nothing; a key held as it
// leaves is let go.
TEST_F(LivePlay, WithTheFocusGuardOnlyNotesWhileTheGameIsInFrontStrike) {
    testing::SetFocus focus;
    LiveOptions options;
    options.focus_guard = true;
    start(options);
    focus.wait_until_watched();
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    focus.set_game_in_front(true);
    send(0x90, 60, 100);
    ASSERT_EQ(keys_of(events(1)), (std::vector<KeyEvent>{{z, true}}));
    focus.set_game_in_front(false);
    EXPECT_EQ(keys_of(events(2)), (std::vector<KeyEvent>{{z, true}, {z, false}}));
    send(0x90, 60, 100);
    focus.set_game_in_front(true);
    send(0x90, 60, 100);
    EXPECT_EQ(keys_of(events(3)), (std::vector<KeyEvent>{{z, true}, {z, false}, {z, true}}));
    EXPECT_EQ(finish(LiveEnd::ended), LiveEnd::ended);
}

}  // namespace
}  // namespace velmora
