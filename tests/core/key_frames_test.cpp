// The frame step over a play's key events, and the strikes that a game reading its keyboard
// once a frame misses.
#include "velmora/core/play/key_frames.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace velmora {

std::ostream& operator<<(std::ostream& out, const KeyEvent& event) {
    return out << (event.down ? "down " : "up ") << event.scan_code << " at "
               << event.at.count() / 1000 << " us";
}

namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr std::uint16_t a = 0x1E, b = 0x30, c = 0x2E;

KeyEvent down(std::uint16_t key, int ms) {
    return {std::chrono::milliseconds(ms), key, true};
}
KeyEvent up(std::uint16_t key, int ms) {
    return {std::chrono::milliseconds(ms), key, false};
}

struct FrameCase {
    const char* what;
    std::vector<KeyEvent> played;
    std::vector<KeyEvent> sent;
};

TEST(FrameStep, HoldsEveryStrikeAndEveryGapForAFrameAndMovesNothingElse) {
    const FrameCase cases[] = {
        {"strikes a frame apart stay as they are",
         {down(a, 0), up(a, 100), down(a, 200), up(a, 217), down(a, 234)},
         {down(a, 0), up(a, 100), down(a, 200), up(a, 217), down(a, 234)}},
        {"a short hold lasts a frame", {down(a, 0), up(a, 5)}, {down(a, 0), up(a, 17)}},
        {"a strike straight after a release waits a frame",
         {down(a, 0), up(a, 100), down(a, 100), up(a, 200)},
         {down(a, 0), up(a, 100), down(a, 117), up(a, 200)}},
        {"the longest wait: the hold, then the gap",
         {down(a, 0), up(a, 0), down(a, 0), up(a, 100)},
         {down(a, 0), up(a, 17), down(a, 34), up(a, 100)}},
        {"a strike that the one before was put off past becomes one with it",
         {down(a, 0), up(a, 1), down(a, 2), up(a, 3), down(a, 4), up(a, 50), down(a, 90)},
         {down(a, 0), up(a, 17), down(a, 34), up(a, 51), down(a, 90)}},
        {"other keys keep their moments, so the order follows the moments",
         {down(a, 0), down(b, 0), up(a, 1), down(c, 10), up(b, 100)},
         {down(a, 0), down(b, 0), down(c, 10), up(a, 17), up(b, 100)}},
        {"events of one moment keep their order",
         {down(c, 10), down(a, 10), down(b, 10), up(b, 40), up(a, 40), up(c, 40)},
         {down(c, 10), down(a, 10), down(b, 10), up(b, 40), up(a, 40), up(c, 40)}},
        {"a release of a key not held is sent as it comes",
         {up(a, 3), down(a, 3), up(a, 30)},
         {up(a, 3), down(a, 3), up(a, 30)}},
        {"unless the key's own release is still to come",
         {down(a, 0), up(a, 1), up(a, 5), up(a, 20)},
         {down(a, 0), up(a, 17), up(a, 20)}},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(frame_key_events(c.played, 17ms), c.sent) << c.what;
    }
}

TEST(FrameStep, AKeyHeldFromAPlayBeforeIsLetGoFirstWithoutWaiting) {
    FrameSchedule schedule(17ms);
    schedule.assume_held(a);
    EXPECT_TRUE(schedule.held(a));
    schedule.add(up(a, 0));
    schedule.add(down(a, 0));
    std::vector<KeyEvent> sent;
    schedule.take_due(nanoseconds::max(), sent);
    EXPECT_EQ(sent, (std::vector<KeyEvent>{up(a, 0), down(a, 17)}));
}

struct MissCase {
    const char* what;
    std::vector<KeyEvent> sent;
    double missed;
};

TEST(MissedStrikes, AStrikeIsSeenWhenAReadingFindsItDownAfterOneThatFoundItUp) {
    // A game that reads every 20 ms.
    const MissCase cases[] = {
        {"held a whole reading", {down(a, 0), up(a, 20)}, 0},
        {"held half a reading", {down(a, 0), up(a, 10)}, 0.5},
        {"struck again at once", {down(a, 0), up(a, 100), down(a, 100), up(a, 200)}, 1},
        {"struck again a quarter reading after", {down(a, 0), up(a, 100), down(a, 105)}, 0.75},
        {"held to the end", {down(a, 0)}, 0},
        {"keys apart from each other", {down(a, 0), down(b, 0), up(a, 5), up(b, 15)}, 1},
        // The second is seen when a reading falls within it and the one before fell before the
        // first: a game sees one strike of the two at most.
        {"two short strikes within one reading",
         {down(a, 0), up(a, 5), down(a, 10), up(a, 15)},
         1.5},
    };
    for (const MissCase& c : cases) {
        EXPECT_NEAR(missed_strikes(c.sent, 20ms), c.missed, 1e-9) << c.what;
    }
}

// A play's key events as the play makes them: notes of random length on three keys, each
// strike letting its key go first when it is held, some notes ending after the next begins.
std::vector<KeyEvent> random_play(std::mt19937& random) {
    std::uniform_int_distribution<int> key_of(0, 2);
    std::uniform_int_distribution<int> step_us(0, 30000);
    std::uniform_int_distribution<int> length_us(0, 60000);
    const std::uint16_t keys[] = {a, b, c};
    std::multimap<nanoseconds, KeyEvent> ends;
    std::map<std::uint16_t, bool> held;
    std::vector<KeyEvent> events;
    nanoseconds now{};
    auto end_notes_until = [&](nanoseconds until) {
        while (!ends.empty() && ends.begin()->first <= until) {
            events.push_back(ends.begin()->second);
            held[ends.begin()->second.scan_code] = false;
            ends.erase(ends.begin());
        }
    };
    for (int note = 0; note < 400; ++note) {
        now += std::chrono::microseconds(step_us(random));
        end_notes_until(now);
        const std::uint16_t key = keys[key_of(random)];
        if (held[key]) {
            events.push_back({now, key, false});
        }
        events.push_back({now, key, true});
        held[key] = true;
        const nanoseconds end = now + std::chrono::microseconds(length_us(random));
        ends.emplace(end, KeyEvent{end, key, false});
    }
    end_notes_until(nanoseconds::max());
    return events;
}

// The strikes that a game reading every `period` from `phase` on sees, counted reading by
// reading.
long long strikes_seen_by_readings(const std::vector<KeyEvent>& sent, nanoseconds period,
                                   nanoseconds phase) {
    std::map<std::uint16_t, bool> down, was_down;
    long long seen = 0;
    std::size_t next = 0;
    const nanoseconds last = sent.back().at + 2 * period;
    for (nanoseconds reading = phase; reading <= last; reading += period) {
        for (; next < sent.size() && sent[next].at <= reading; ++next) {
            down[sent[next].scan_code] = sent[next].down;
        }
        for (const auto& [key, is_down] : down) {
            seen += is_down && !was_down[key] ? 1 : 0;
        }
        was_down = down;
    }
    return seen;
}

TEST(FrameStep, OnRandomPlaysEveryStrikeSentCanBeSeenAndNoneWaitsLongerThanTwoFrames) {
    constexpr nanoseconds frame = 17ms;
    constexpr nanoseconds game_frame{1'000'000'000 / 60};
    std::mt19937 random(19);
    for (int play = 0; play < 20; ++play) {
        const std::vector<KeyEvent> played = random_play(random);
        const std::vector<KeyEvent> sent = frame_key_events(played, frame);

        std::map<std::uint16_t, std::vector<nanoseconds>> struck_at, sent_at;
        for (const KeyEvent& event : played) {
            if (event.down) {
                struck_at[event.scan_code].push_back(event.at);
            }
        }
        // Each strike sent and each gap between two last a frame at least. A release of a key
        // that is up already (a note ended after another struck its key) changes nothing.
        std::map<std::uint16_t, KeyEvent> last_change;
        for (const KeyEvent& event : sent) {
            auto before = last_change.find(event.scan_code);
            if (before == last_change.end() || !before->second.down) {
                if (event.down && before != last_change.end()) {
                    EXPECT_GE(event.at - before->second.at, frame)
                        << "play " << play << ", " << event;
                }
            } else {
                ASSERT_FALSE(event.down) << "play " << play << ", " << event;
                EXPECT_GE(event.at - before->second.at, frame) << "play " << play << ", " << event;
            }
            if (before == last_change.end() || before->second.down != event.down) {
                last_change[event.scan_code] = event;
            }
            if (event.down) {
                sent_at[event.scan_code].push_back(event.at);
            }
        }
        // Each strike sent is one of the play's strikes, moved later by two frames at most.
        for (const auto& [key, times] : sent_at) {
            const std::vector<nanoseconds>& wanted = struck_at[key];
            std::size_t from = 0;
            for (nanoseconds at : times) {
                while (from < wanted.size() && wanted[from] + 2 * frame < at) {
                    ++from;
                }
                ASSERT_LT(from, wanted.size()) << "play " << play;
                EXPECT_LE(wanted[from], at) << "play " << play;
                ++from;
            }
        }
        EXPECT_NEAR(missed_strikes(sent, game_frame), 0, 1e-9) << "play " << play;
        const long long strikes =
            static_cast<long long>(sent_at[a].size() + sent_at[b].size() + sent_at[c].size());
        for (nanoseconds phase : {0ms, 5ms, 11ms, 16ms}) {
            EXPECT_EQ(strikes_seen_by_readings(sent, game_frame, phase), strikes)
                << "play " << play;
        }
    }
}

TEST(MissedStrikes, IsTheAverageOfWhatReadingsAtEveryPhaseSee) {
    constexpr nanoseconds period = 20ms;
    std::mt19937 random(61);
    for (int play = 0; play < 5; ++play) {
        const std::vector<KeyEvent> played = random_play(random);
        long long strikes = 0;
        for (const KeyEvent& event : played) {
            strikes += event.down ? 1 : 0;
        }
        constexpr int phases = 200;
        double seen = 0;
        for (int i = 0; i < phases; ++i) {
            seen +=
                static_cast<double>(strikes_seen_by_readings(played, period, period * i / phases));
        }
        const double missed_on_average = static_cast<double>(strikes) - seen / phases;
        EXPECT_NEAR(missed_strikes(played, period), missed_on_average, 0.01 * strikes)
            << "play " << play;
        EXPECT_GT(missed_on_average, 0.1 * strikes) << "the random plays should miss some";
    }
}

}  // namespace
}  // namespace velmora
