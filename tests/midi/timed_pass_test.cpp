#include "timed_pass.h"

#include <gtest/gtest.h>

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
