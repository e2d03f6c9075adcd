// How a tune is split among players: fixtures whose best split can be told by hand, and that
// each split holds every note-on of the tune in exactly one part.
#include "velmora/core/report/part_split.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "default_settings.h"
#include "smf_bytes.h"

namespace velmora {
namespace {

using testing::note_on;
using testing::smf;
using testing::track;

// The seven notes of a major scale from `tonic`, at tick 0 on `channel`.
std::vector<std::string> scale(int tonic, int channel = 0) {
    std::vector<std::string> events;
    for (int step : {0, 2, 4, 5, 7, 9, 11}) {
        events.push_back(note_on(0, tonic + step, 64, channel));
    }
    return events;
}

MidiFile parse(const std::vector<std::string>& tracks) {
    std::string bytes = smf(tracks);
    return MidiFile::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

struct Expected {
    std::vector<int> voices;
    int transpose;
};

// Every voice of the tune in one part, and the parts' note-ons adding up to the tune's.
void expect_complete(const PartSplit& split) {
    std::multiset<int> voices;
    long long note_ons = 0;
    long long own_keys = 0;
    for (const TunePart& part : split.parts) {
        EXPECT_FALSE(part.voices.empty());
        voices.insert(part.voices.begin(), part.voices.end());
        note_ons += part.note_ons;
        own_keys += part.own_keys;
    }
    EXPECT_EQ(voices.size(), split.voices);
    EXPECT_EQ(std::set<int>(voices.begin(), voices.end()).size(), split.voices);
    EXPECT_EQ(note_ons, split.note_ons);
    EXPECT_EQ(own_keys, split.own_keys);
}

class PartSplitTest : public ::testing::Test {
protected:
    void SetUp() override { testing::use_default_settings(); }
};

TEST_F(PartSplitTest, EachPlayerGetsTheVoicesThatShareAKeyAndAnOctave) {
    const std::vector<std::string> c_low = scale(36), c_low_again = scale(36), c_high = scale(84);
    struct Case {
        const char* what;
        MidiFile file;
        int players;
        bool by_channel;
        std::vector<Expected> parts;
        long long own_keys;
    };
    const Case cases[] = {
        {"C major, C# major and C major again: the C# player transposes down",
         parse({track(scale(60)), track(scale(61)), track(scale(60))}),
         2,
         false,
         {{{1, 3}, 0}, {{2}, -1}},
         21},
        {"a conductor track without notes is no voice",
         parse({track({}), track(scale(62)), track(scale(58)), track(scale(60))}),
         3,
         false,
         {{{2}, -2}, {{3}, 2}, {{4}, 0}},
         21},
        {"low and high C major are five octaves: the two low tracks together",
         parse({track(c_low), track(c_high), track(c_low_again)}),
         2,
         false,
         {{{1, 3}, 0}, {{2}, 0}},
         21},
        {"one track: its channels are the voices",
         parse({track({}),
                [] {
                    std::vector<std::string> events = scale(60, 0);
                    for (const std::string& e : scale(62, 1)) {
                        events.push_back(e);
                    }
                    return track(events);
                }()}),
         2,
         true,
         {{{1}, 0}, {{2}, -2}},
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PartSplit split = split_parts(c.file, c.players, PlanSettings{});
        EXPECT_TRUE(split.exact);
        EXPECT_EQ(split.by_channel, c.by_channel);
        ASSERT_EQ(split.parts.size(), c.parts.size());
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            EXPECT_EQ(split.parts[i].voices, c.parts[i].voices) << "part " << i + 1;
            EXPECT_EQ(split.parts[i].transpose, c.parts[i].transpose) << "part " << i + 1;
        }
        EXPECT_EQ(split.own_keys, c.own_keys);
        expect_complete(split);
    }
}

TEST_F(PartSplitTest, ManyTracksAreSplitByLocalSearchAndStillComplete) {
    // Fourteen tracks, more than the exact search takes: C major and F# major by turns. The
    // C major tracks go to one player and the F# major ones, down six, to the other.
    std::vector<std::string> tracks;
    for (int i = 0; i < 14; ++i) {
        tracks.push_back(track(scale(i % 2 == 0 ? 60 : 66)));
    }
    const PartSplit split = split_parts(parse(tracks), 2, PlanSettings{});
    EXPECT_FALSE(split.exact);
    ASSERT_EQ(split.parts.size(), 2U);
    EXPECT_EQ(split.parts[0].voices, (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
    EXPECT_EQ(split.parts[0].transpose, 0);
    EXPECT_EQ(split.parts[1].voices, (std::vector<int>{2, 4, 6, 8, 10, 12, 14}));
    EXPECT_EQ(split.parts[1].transpose, -6);
    EXPECT_EQ(split.own_keys, 98);
    expect_complete(split);
}

TEST_F(PartSplitTest, FewerVoicesThanPlayersGiveNoSplit) {
    const PartSplit split = split_parts(parse({track(scale(60)), track(scale(61))}), 3, {});
    EXPECT_TRUE(split.parts.empty());
    EXPECT_EQ(split.voices, 2U);
    EXPECT_EQ(split.note_ons, 14);
}

TEST_F(PartSplitTest, PercussionThatDoesNotPlayIsSharedButNotCounted) {
    // The drums strike no key when the percussion channel is left out, but their notes are
    // still somebody's.
    PlanSettings settings;
    settings.play_percussion = false;
    const PartSplit split =
        split_parts(parse({track(scale(60)), track(scale(60, 9)), track(scale(61))}), 2, settings);
    EXPECT_EQ(split.own_keys, 14);
    expect_complete(split);
    EXPECT_EQ(split.note_ons, 21);
}

}  // namespace
}  // namespace velmora
