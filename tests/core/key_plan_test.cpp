// A play's key plan: the key events that each note makes, candidate by candidate, from the keys
// held as the play begins, and what the frame step puts off.
#include "velmora/core/play/key_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <vector>

namespace velmora {

std::ostream& operator<<(std::ostream& out, const KeyEvent& event) {
    return out << (event.down ? "down " : "up ") << event.scan_code << " at "
               << event.at.count() / 1000 << " us";
}

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t z = 0x2C, q = 0x10, w = 0x11;
// black_key_1 0: C#4 of the lowest row is not played; black_key_3 3: C#6 plays both neighbours.
constexpr FitSettings fitting{2, 2, {0, 3, 3}};

MidiMessage note(MessageType type, int number, int velocity = 100, int channel = 0) {
    MidiMessage message;
    message.type = type;
    message.channel = static_cast<std::uint8_t>(channel);
    message.data1 = static_cast<std::uint8_t>(number);
    message.data2 = static_cast<std::uint8_t>(velocity);
    return message;
}

PlayPlan plan_on_c4() {
    PlayPlan plan;
    plan.base_note = 4;
    plan.reading.channels = 0x00FF;  // channels 1 to 8
    return plan;
}

TEST(KeyPlan, EachNoteGivesItsCandidatesKeyEventsFromTheKeysHeld) {
    struct Case {
        const char* what;
        MidiMessage message;
        std::set<std::uint16_t> held;
        std::optional<NoteKeys> expected;  // nothing: the message strikes no key
    };
    const Case cases[] = {
        {"a strike", note(MessageType::note_on, 60), {}, NoteKeys{{{0ns, z, true}}, {1}}},
        {"a strike of a key held is let go first",
         note(MessageType::note_on, 60),
         {z},
         NoteKeys{{{0ns, z, false}, {0ns, z, true}}, {2}}},
        {"a release of a key not held goes out all the same",
         note(MessageType::note_off, 60),
         {},
         NoteKeys{{{0ns, z, false}}, {1}}},
        {"velocity 0 releases",
         note(MessageType::note_on, 60, 0),
         {z},
         NoteKeys{{{0ns, z, false}}, {1}}},
        {"both neighbours, one candidate each",
         note(MessageType::note_on, 97),
         {},
         NoteKeys{{{0ns, q, true}, {0ns, w, true}}, {1, 2}}},
        {"a candidate that the keys lack has no events",
         note(MessageType::note_on, 61),
         {},
         NoteKeys{{}, {0}}},
        {"a channel not read", note(MessageType::note_on, 60, 100, 9), {}, std::nullopt},
        {"no note", MidiMessage{}, {}, std::nullopt},
    };
    const PlayPlan plan = plan_on_c4();
    for (const Case& c : cases) {
        KeyPlan keys(plan, fitting, std::nullopt, c.held);
        const NoteKeys* made = keys.keys_of(c.message, 0ns);
        ASSERT_EQ(made != nullptr, c.expected.has_value()) << c.what;
        if (made) {
            EXPECT_EQ(made->events, c.expected->events) << c.what;
            EXPECT_EQ(made->candidate_ends, c.expected->candidate_ends) << c.what;
        }
    }
}

TEST(KeyPlan, TheFrameStepPutsEventsOffUntilTheirMomentOrAStartOver) {
    const PlayPlan plan = plan_on_c4();
    KeyPlan keys(plan, fitting, 100ms, {z});
    // z, held from before, is let go at once and struck again a frame later.
    EXPECT_EQ(keys.keys_of(note(MessageType::note_on, 60), 0ns)->events,
              (std::vector<KeyEvent>{{0ns, z, false}}));
    EXPECT_EQ(keys.next_put_off(), std::optional<KeyPlan::Moment>(100ms));
    EXPECT_TRUE(keys.put_off_until(99ms).empty());
    EXPECT_EQ(keys.put_off_until(100ms), (std::vector<KeyEvent>{{100ms, z, true}}));
    // Its release waits for the strike's frame; a start over forgets it.
    EXPECT_TRUE(keys.keys_of(note(MessageType::note_off, 60), 150ms)->events.empty());
    EXPECT_EQ(keys.next_put_off(), std::optional<KeyPlan::Moment>(200ms));
    keys.start_over({});
    EXPECT_EQ(keys.next_put_off(), std::nullopt);
    EXPECT_EQ(keys.keys_of(note(MessageType::note_on, 60), 160ms)->events,
              (std::vector<KeyEvent>{{160ms, z, true}}));
}

}  // namespace
}  // namespace velmora
