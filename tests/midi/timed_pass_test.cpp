#include "timed_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "midi_writer.h"

namespace velmora {
namespace {

using Clock = EndRequest::Clock;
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

// A clock that the test holds: it stands still but for the waits, each of which moves it to
// its deadline plus the lateness given for that wait, and the handler's own time.
class HeldClock final : public PlayClock {
public:
    explicit HeldClock(time_point start) : now_(start) {}

    time_point now() const override { return now_; }
    bool wait_until(EndRequest& end, time_point deadline) override {
        deadlines.push_back(deadline);
        const Clock::duration late = deadlines.size() <= lateness.size()
                                         ? lateness[deadlines.size() - 1]
                                         : Clock::duration{};
        now_ = std::max(now_, deadline) + late;
        return !end.requested();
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
    EndRequest end;
    std::vector<Handover> handed;
    const Clock::time_point before = Clock::now();
    const PassEnd result = timed_pass(file, end, [&](const MidiMessage& message) {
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
        EndRequest end;
        std::vector<int> handed;
        const PassEnd result = timed_pass(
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
    EndRequest end;
    std::promise<void> first_handed;
    std::thread requester([&] {
        first_handed.get_future().wait();
        end.request();
    });
    std::vector<int> handed;
    const PassEnd result = timed_pass(file, end, [&](const MidiMessage& message) {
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
    EndRequest end;
    end.request();
    int handed = 0;
    EXPECT_EQ(timed_pass(file, end,
                         [&](const MidiMessage&) {
                             ++handed;
                             return true;
                         }),
              PassEnd::end_requested);
    EXPECT_EQ(handed, 0);
}

TEST(TimedPassTest, HandlerGivingFalseEndsThePass) {
    const MidiFile file = notes_at({0, 0, 10});
    EndRequest end;
    std::vector<int> handed;
    EXPECT_EQ(timed_pass(file, end,
                         [&](const MidiMessage& message) {
                             handed.push_back(message.note());
                             return handed.size() < 2;
                         }),
              PassEnd::handler_stopped);
    EXPECT_EQ(handed, (std::vector<int>{60, 61}));
}

}  // namespace
}  // namespace velmora
