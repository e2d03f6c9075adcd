#include "velmora/core/timing/timed_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "midi_writer.h"

namespace velmora {
namespace {

using Clock = StopRequest::Clock;
using std::chrono::milliseconds;

// Format 0 at 480 ticks and 480000 µs a quarter, so that one tick is one millisecond: a
// note-on of note 60 + i at each of `at_ms`.
MidiFile notes_at(const std::vector<std::uint32_t>& at_ms) {
    MidiFileWriter writer(0, 480);
    MidiTrackWriter& track = writer.add_track().tempo(0, 480000);
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < at_ms.size(); ++i) {
        track.note_on(at_ms[i] - previous, 0, 60 + static_cast<int>(i), 100);
        previous = at_ms[i];
    }
    const std::vector<std::uint8_t> bytes = writer.bytes();
    return MidiFile::parse(bytes.data(), bytes.size());
}

// A pass whose handler looks at the message alone.
PassEnd pass_notes(const MidiFile& file, StopRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options) {
    return timed_pass(
        file, end, [&on_message](const DueMessage& due) { return on_message(due.message); }, clock,
        options);
}

// The same with only a clock and a speed.
PassEnd pass_notes(const MidiFile& file, StopRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message,
                   PlayClock& clock = steady_play_clock(), double seconds_scale = 1.0) {
    PassOptions options;
    options.seconds_scale = seconds_scale;
    return pass_notes(file, end, on_message, clock, options);
}

// A clock that the test holds: it stands still but for the waits, each of which moves it to
// its deadline plus the lateness given for that wait, and the handler's own time.
class HeldClock final : public PlayClock {
public:
    explicit HeldClock(time_point start) : now_(start) {}

    using PlayClock::wait_until;

    time_point now() const override { return now_; }
    WaitEnd wait_until(StopRequest& end, time_point deadline, const Woken& /*woken*/) override {
        deadlines.push_back(deadline);
        const Clock::duration late = deadlines.size() <= lateness.size()
                                         ? lateness[deadlines.size() - 1]
                                         : Clock::duration{};
        now_ = std::max(now_, deadline) + late;
        return end.requested() ? WaitEnd::ended : WaitEnd::due;
    }
    void spend(Clock::duration time) { now_ += time; }

    std::vector<Clock::duration> lateness;  // of each wait in turn; none after the last
    std::vector<time_point> deadlines;      // every deadline asked for, in order

private:
    time_point now_;
};

struct Handover {
    int note;
    Clock::duration after_start;
};

TEST(TimedPassTest, HandsMessagesOverInOrderAtTheirDueTimes) {
    const std::vector<std::uint32_t> due_ms = {0, 120, 120, 300};
    const MidiFile file = notes_at(due_ms);
    StopRequest end;
    std::vector<Handover> handed;
    const Clock::time_point before = Clock::now();
    const PassEnd result = pass_notes(file, end, [&](const MidiMessage& message) {
        handed.push_back({message.note(), Clock::now() - before});
        return true;
    });
    EXPECT_EQ(result, PassEnd::finished);
    ASSERT_EQ(handed.size(), due_ms.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(handed[i].note, 60 + static_cast<int>(i));
        // Never early; late only by what a busy machine may add.
        EXPECT_GE(handed[i].after_start, milliseconds(due_ms[i])) << i;
        EXPECT_LT(handed[i].after_start, milliseconds(due_ms[i] + 150)) << i;
    }
}

// Every deadline is the pass's start plus the message's due time: neither a handler that takes
// longer than the gap to the next message, nor a wake-up that came late, moves a later one.
TEST(TimedPassTest, DeadlinesComeFromTheStartAlone) {
    using std::chrono::microseconds;
    const std::vector<std::uint32_t> due_ms = {0, 10, 10, 25, 400, 401};
    const MidiFile file = notes_at(due_ms);
    struct Case {
        const char* what;
        double seconds_scale;
        std::vector<Clock::duration> lateness;
        Clock::duration handler_time;
    };
    const Case cases[] = {
        {"on time", 1.0, {}, {}},
        {"handler takes 30 ms", 1.0, {}, milliseconds(30)},
        {"second and fourth wake-ups late", 1.0, {{}, milliseconds(7), {}, microseconds(1500)}, {}},
        {"both, at twice the speed", 0.5, {milliseconds(3), milliseconds(9)}, milliseconds(12)},
    };
    for (const Case& c : cases) {
        const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1000);
        HeldClock clock(start);
        clock.lateness = c.lateness;
        StopRequest end;
        std::vector<int> handed;
        const PassEnd result = pass_notes(
            file, end,
            [&](const MidiMessage& message) {
                handed.push_back(message.note());
                clock.spend(c.handler_time);
                return true;
            },
            clock, c.seconds_scale);
        EXPECT_EQ(result, PassEnd::finished) << c.what;
        EXPECT_EQ(handed, (std::vector<int>{60, 61, 62, 63, 64, 65})) << c.what;
        ASSERT_EQ(clock.deadlines.size(), due_ms.size()) << c.what;
        for (std::size_t i = 0; i < due_ms.size(); ++i) {
            const auto due = std::chrono::duration_cast<Clock::duration>(
                microseconds(due_ms[i]) * static_cast<int>(1000 * c.seconds_scale));
            EXPECT_EQ(clock.deadlines[i] - start, due) << c.what << ", message " << i;
        }
    }
}

TEST(TimedPassTest, EndRequestDuringAWaitHandsOverNothingFurther) {
    const MidiFile file = notes_at({0, 60000});
    StopRequest end;
    std::promise<void> first_handed;
    std::thread requester([&] {
        first_handed.get_future().wait();
        end.request();
    });
    std::vector<int> handed;
    const PassEnd result = pass_notes(file, end, [&](const MidiMessage& message) {
        handed.push_back(message.note());
        if (handed.size() == 1) {
            first_handed.set_value();
        }
        return true;
    });
    requester.join();
    EXPECT_EQ(result, PassEnd::end_requested);
    EXPECT_EQ(handed, std::vector<int>{60});
}

TEST(TimedPassTest, EndRequestedBeforehandHandsOverNothing) {
    const MidiFile file = notes_at({0, 0});
    StopRequest end;
    end.request();
    int handed = 0;
    EXPECT_EQ(pass_notes(file, end,
                         [&](const MidiMessage&) {
                             ++handed;
                             return true;
                         }),
              PassEnd::end_requested);
    EXPECT_EQ(handed, 0);
}

TEST(TimedPassTest, HandlerGivingFalseEndsThePass) {
    const MidiFile file = notes_at({0, 0, 10});
    StopRequest end;
    std::vector<int> handed;
    EXPECT_EQ(pass_notes(file, end,
                         [&](const MidiMessage& message) {
                             handed.push_back(message.note());
                             return handed.size() < 2;
                         }),
              PassEnd::handler_stopped);
    EXPECT_EQ(handed, (std::vector<int>{60, 61}));
}

// A start point, pauses and progress on a clock that jumps: what the pass does at which moment,
// in milliseconds since the call.
TEST(TimedPassTest, StartPointPausesAndProgressMoveTheDueTimes) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> due_ms;
        std::uint32_t start_ms;
        std::vector<std::uint32_t> presses_ms;  // of the pause chord, on the pass's clock
        std::optional<std::uint32_t> end_ms;    // an end at once requested then
        bool progress;
        std::vector<std::string> expected;
        PassEnd result = PassEnd::finished;
    };
    const Case cases[] = {
        {"the lead-in alone", {0, 250}, 0, {}, {}, false, {"60 at 1000", "61 at 1250"}},
        {"messages before the start point are left out; it falls due after the lead-in",
         {0, 500, 700, 1200, 2000},
         700,
         {},
         {},
         false,
         {"62 at 1000", "63 at 1500", "64 at 2300"}},
        {"a pause moves every later message by its length and the lead-in",
         {0, 1000, 3000},
         0,
         {2500, 5000},
         {},
         false,
         {"60 at 1000", "61 at 2000", "pause at 2500", "resume at 5000", "62 at 7500"}},
        {"a pause in the lead-in keeps what was left of it",
         {0},
         0,
         {500, 800},
         {},
         false,
         {"pause at 500", "resume at 800", "60 at 2300"}},
        {"a pause again in the lead-in after a resume keeps what was left of it",
         {0, 1000},
         0,
         {1500, 1600, 2000, 2100},
         {},
         false,
         {"60 at 1000", "pause at 1500", "resume at 1600", "pause at 2000", "resume at 2100",
          "61 at 4200"}},
        {"an end at once during a pause",
         {0, 1000},
         0,
         {1500},
         3000,
         false,
         {"60 at 1000", "pause at 1500"},
         PassEnd::end_requested},
        {"progress at the start and each whole second, in a rest too, never while paused",
         {0, 2500},
         0,
         {2200, 2700},
         {},
         true,
         {"progress 0 at 0", "60 at 1000", "progress 1000 at 2000", "pause at 2200",
          "resume at 2700", "progress 2000 at 4500", "61 at 5000"}},
        {"progress from a start point between two seconds",
         {0, 1300, 2100},
         1300,
         {},
         {},
         true,
         {"progress 1300 at 0", "61 at 1000", "progress 2000 at 1700", "62 at 1800"}},
    };
    for (const Case& c : cases) {
        const MidiFile file = notes_at(c.due_ms);
        JumpingPlayClock clock;
        StopRequest end;
        PausePresses presses(end);
        presses.press();  // a press before the pass begins is not its business
        std::vector<std::string> trace;
        auto at_ms = [&clock] {
            return " at " + std::to_string(std::chrono::duration_cast<milliseconds>(
                                               clock.now().time_since_epoch())
                                               .count());
        };
        for (std::uint32_t press_ms : c.presses_ms) {
            clock.call_at(Clock::time_point{} + milliseconds(press_ms), [&] { presses.press(); });
        }
        if (c.end_ms) {
            clock.call_at(Clock::time_point{} + milliseconds(*c.end_ms), [&] { end.request(); });
        }
        PassOptions options;
        options.start_at = milliseconds(c.start_ms);
        options.lead_in = milliseconds(1000);
        options.pause = &presses;
        options.on_pause = [&] { trace.push_back("pause" + at_ms()); };
        options.on_resume = [&] { trace.push_back("resume" + at_ms()); };
        if (c.progress) {
            options.on_progress = [&](std::chrono::nanoseconds played) {
                trace.push_back(
                    "progress " +
                    std::to_string(std::chrono::duration_cast<milliseconds>(played).count()) +
                    at_ms());
            };
        }
        const PassEnd result = pass_notes(
            file, end,
            [&](const MidiMessage& message) {
                trace.push_back(std::to_string(message.note()) + at_ms());
                return true;
            },
            clock, options);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(trace, c.expected) << c.what;
    }
}

// A press on another thread wakes a pass that waits in real time, in a rest and in the pause.
TEST(TimedPassTest, PressesFromAnotherThreadPauseAndResumeARealPass) {
    const MidiFile file = notes_at({0, 60000});
    StopRequest end;
    PausePresses presses(end);
    std::promise<void> paused;
    std::promise<void> resumed;
    PassOptions options;
    options.pause = &presses;
    options.on_pause = [&] { paused.set_value(); };
    options.on_resume = [&] { resumed.set_value(); };
    // The presses start from the first message's handler: a play counts only the presses made
    // after it began, so a press before the pass would be no press at all.
    std::thread presser;
    std::vector<int> handed;
    const PassEnd result = pass_notes(
        file, end,
        [&](const MidiMessage& message) {
            handed.push_back(message.note());
            if (!presser.joinable()) {
                presser = std::thread([&] {
                    presses.press();
                    paused.get_future().wait();
                    presses.press();
                    resumed.get_future().wait();
                    end.request();
                });
            }
            return true;
        },
        steady_play_clock(), options);
    ASSERT_TRUE(presser.joinable());
    presser.join();
    EXPECT_EQ(result, PassEnd::end_requested);
    EXPECT_LE(handed.size(), 1U);
}

}  // namespace
}  // namespace velmora
