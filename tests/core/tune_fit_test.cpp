// How a file fits the instrument: the shift that auto_transpose picks, what becomes of each
// note-on, and the counts of the fit report, on small fixtures.
#include "velmora/core/report/tune_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "default_settings.h"
#include "smf_bytes.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_file.h"

namespace velmora {
namespace {

NoteReading reading_of(int shift, bool percussion) {
    NoteReading reading;
    reading.shift = shift;
    reading.percussion = percussion;
    return reading;
}

using testing::note_off;
using testing::note_on;
using testing::smf;
using testing::track;

class TuneFit : public ::testing::Test {
protected:
    void SetUp() override { testing::use_default_settings(); }

    static MidiFile parse(const std::vector<std::string>& tracks, int ticks_per_quarter = 480) {
        std::string bytes = smf(tracks, 1, ticks_per_quarter);
        return MidiFile::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }

    // One track of note-ons at tick 0, on `channel`.
    static MidiFile chord(const std::vector<int>& notes, int channel = 0) {
        std::vector<std::string> events;
        for (int n : notes) {
            events.push_back(note_on(0, n, 64, channel));
        }
        return parse({track(events)});
    }
};

TEST_F(TuneFit, AutoTransposePicksTheShiftWithTheMostNotesOnTheirOwnKey) {
    struct Case {
        const char* what;
        std::vector<int> notes;
        int expected;
    };
    const Case cases[] = {
        {"C major stays", {60, 62, 64, 65, 67, 69, 71}, 0},
        {"C# major goes down a semitone", {61, 63, 65, 66, 68, 70, 72}, -1},
        {"D major: two sharps, down two", {62, 64, 66, 67, 69, 71, 73}, -2},
        {"Bb major: up two", {58, 60, 62, 63, 65, 67, 69}, 2},
        {"F# major: only six down reaches C major", {66, 68, 70, 71, 73, 75, 77}, -6},
        {"a tie between +1 and -1 goes upward", {61, 66}, 1},
        {"a tie with no shift keeps no shift", {60, 62, 61}, 0},
        {"no note-ons: no shift", {}, 0},
    };
    for (const Case& c : cases) {
        MidiFile file = chord(c.notes);
        EXPECT_EQ(best_shift(file.note_on_counts(), {}, -1), c.expected) << c.what;
    }
    // The shift is tried on top of the transposition in force: a D major tune transposed up
    // a whole tone stands in E major (four sharps), which lies four semitones above C major.
    MidiFile d_major = chord({62, 64, 66, 67, 69, 71, 73});
    EXPECT_EQ(best_shift(d_major.note_on_counts(), reading_of(2, true), -1), -4);
}

TEST_F(TuneFit, OnlyNoteOnsThatStrikeAndChannelsThatPlayCount) {
    // Velocity 0 ends a note: those C#s are no strikes and do not pull the shift.
    std::string bytes = smf({track({note_on(0, 60), note_on(0, 61, 0), note_on(0, 66, 0)})});
    MidiFile file =
        MidiFile::parse(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(own_key_count(file.note_on_counts(), {}, -1), 1);
    EXPECT_EQ(best_shift(file.note_on_counts(), {}, -1), 0);

    // Black keys on the percussion channel decide the shift only while it plays.
    MidiFile drums =
        parse({track({note_on(0, 64)}), track({note_on(0, 61, 64, 9), note_on(0, 66, 64, 9)})});
    EXPECT_EQ(best_shift(drums.note_on_counts(), reading_of(0, true), -1), 1);
    EXPECT_EQ(best_shift(drums.note_on_counts(), reading_of(0, false), -1), 0);
    EXPECT_EQ(own_key_count(drums.note_on_counts(), reading_of(0, false), -1), 1);
    // A fixed base octave is taken as it stands: on octave 5 (72 to 107) neither note has a
    // key of its own, where the octave analysis finds one for both.
    MidiFile c_and_e = chord({60, 64});
    EXPECT_EQ(own_key_count(c_and_e.note_on_counts(), {}, 5), 0);
    EXPECT_EQ(own_key_count(c_and_e.note_on_counts(), {}, -1), 2);
}

TEST_F(TuneFit, EachNoteOnHasOneOutcome) {
    struct Case {
        const char* what;
        int note;
        std::vector<std::pair<const char*, int>> settings;
        NoteOutcome expected;
    };
    const Case cases[] = {
        {"white key inside", 64, {}, NoteOutcome::own_key},
        {"below, raised by octaves", 40, {}, NoteOutcome::octave_moved},
        {"above, lowered once", 98, {{"above_limit", 1}}, NoteOutcome::octave_moved},
        {"below, left out", 40, {{"below_limit", 0}}, NoteOutcome::below},
        {"below, raised once but still below", 40, {{"below_limit", 1}}, NoteOutcome::below},
        {"above, left out", 100, {{"above_limit", 0}}, NoteOutcome::above},
        {"above, lowered once but still above", 110, {{"above_limit", 1}}, NoteOutcome::above},
        {"black key, band 1 left out by default", 61, {}, NoteOutcome::black_left_out},
        {"black key, band 2 on both by default", 78, {}, NoteOutcome::both_neighbours},
        {"black key, band 2 a semitone down", 78, {{"black_key_2", 1}}, NoteOutcome::one_neighbour},
        {"black key, band 3 a semitone up", 94, {{"black_key_3", 2}}, NoteOutcome::one_neighbour},
        {"folded onto a black key counts as a black key", 97, {}, NoteOutcome::both_neighbours},
        {"a shifted note below 0 is folded up", -3, {}, NoteOutcome::octave_moved},
        {"a shifted note above 127 is left out", 130, {{"above_limit", 0}}, NoteOutcome::above},
    };
    const std::map<int, char> map = note_map_for(4);  // 60 (z) to 95 (u)
    for (const Case& c : cases) {
        SetUp();
        for (const auto& [name, value] : c.settings) {
            configure[name] = value;
        }
        EXPECT_EQ(note_outcome(c.note, map, fit_settings_in_force()), c.expected) << c.what;
    }
}

TEST_F(TuneFit, ReportCountsEveryNoteOnByOutcomeAndChannel) {
    PlanSettings settings;
    settings.lowest_pitch_name = 4;
    // 500 ticks a quarter at 120 beats a minute: a tick is a millisecond; the last message
    // falls due at 90.5 s.
    MidiFile file =
        parse({track({note_on(0, 60), note_on(0, 64), note_on(0, 40),  // own, own, moved
                      note_on(0, 61), note_on(0, 78),                  // left out, both
                      note_on(0, 62, 0),                               // velocity 0: not a strike
                      note_off(90500, 60)}),
               track({note_on(0, 61, 64, 9), note_on(0, 60, 64, 9)})},
              500);
    FitReport report = fit_report(file, settings);
    EXPECT_DOUBLE_EQ(report.seconds, 90.5);
    EXPECT_EQ(report.plan.base_note, 4);
    EXPECT_EQ(report.note_ons, 7);
    EXPECT_EQ(report.played, 5);
    auto outcome = [&](NoteOutcome o) { return report.outcomes[static_cast<std::size_t>(o)]; };
    EXPECT_EQ(outcome(NoteOutcome::own_key), 3);
    EXPECT_EQ(outcome(NoteOutcome::octave_moved), 1);
    EXPECT_EQ(outcome(NoteOutcome::both_neighbours), 1);
    EXPECT_EQ(outcome(NoteOutcome::black_left_out), 2);
    EXPECT_EQ(report.channels[0].note_ons, 5);
    EXPECT_EQ(report.channels[0].played, 4);
    EXPECT_EQ(report.channels[9].note_ons, 2);
    EXPECT_EQ(report.channels[9].played, 1);
    // Up a semitone 64, 78 and both C#s land on keys of their own while the two Cs leave
    // theirs: four instead of three. Shifts that tie with it (+3, +4, +5) come later in order.
    ASSERT_TRUE(report.better_shift.has_value());
    EXPECT_EQ(*report.better_shift, 1);
    EXPECT_EQ(report.better_own_keys, 4);

    settings.play_percussion = false;
    settings.speed_percent = 200;
    report = fit_report(file, settings);
    EXPECT_EQ(report.settings.speed_percent, 200);
    EXPECT_DOUBLE_EQ(report.seconds, 45.25);
    EXPECT_EQ(report.note_ons, 7);
    EXPECT_EQ(report.played, 4);
    EXPECT_EQ(outcome(NoteOutcome::channel_left_out), 2);
    EXPECT_EQ(report.channels[9].played, 0);
}

TEST_F(TuneFit, ReportSuggestsAShiftOnlyWhenItBeatsNone) {
    MidiFile d_major = chord({62, 64, 66, 67, 69, 71, 73, 74});
    PlanSettings settings;
    FitReport report = fit_report(d_major, settings);
    ASSERT_TRUE(report.better_shift.has_value());
    EXPECT_EQ(*report.better_shift, -2);
    EXPECT_EQ(report.better_own_keys, 8);
    EXPECT_EQ(report.outcomes[static_cast<std::size_t>(NoteOutcome::own_key)], 6);

    // With auto_transpose the play takes that shift itself; there is nothing to suggest.
    settings.auto_transpose = true;
    report = fit_report(d_major, settings);
    EXPECT_FALSE(report.better_shift.has_value());
    EXPECT_EQ(report.plan.auto_shift, -2);
    EXPECT_EQ(report.plan.reading.shift, -2);
    EXPECT_EQ(report.outcomes[static_cast<std::size_t>(NoteOutcome::own_key)], 8);
}

TEST_F(TuneFit, PlanAddsTheSettingsTogether) {
    MidiFile c_major = chord({60, 62, 64, 65, 67, 69, 71});
    PlanSettings settings;
    PlayPlan plan = plan_play(c_major, settings);
    EXPECT_EQ(plan.reading.shift, 0);
    EXPECT_TRUE(plan.reading.percussion);
    EXPECT_EQ(plan.auto_shift, 0);
    EXPECT_EQ(plan.base_note, 2);  // the notes lie in octave 4, the top row's
    EXPECT_EQ(plan.seconds_scale, 1.0);

    // Transposed up 13 semitones the tune stands in C# major an octave higher; the automatic
    // shift takes it back down one, and the octave analysis follows the shifted notes.
    settings.transpose = 13;
    settings.auto_transpose = true;
    settings.speed_percent = 400;
    plan = plan_play(c_major, settings);
    EXPECT_EQ(plan.auto_shift, -1);
    EXPECT_EQ(plan.reading.shift, 12);
    EXPECT_EQ(plan.base_note, 3);
    EXPECT_EQ(plan.seconds_scale, 0.25);

    settings.speed_percent = 25;
    settings.play_percussion = false;
    settings.lowest_pitch_name = 5;
    plan = plan_play(c_major, settings);
    EXPECT_EQ(plan.seconds_scale, 4.0);
    EXPECT_FALSE(plan.reading.percussion);
    EXPECT_EQ(plan.base_note, 5);
}

TEST_F(TuneFit, PlanSettingsComeFromTheRecordInForce) {
    // The defaults: an empty record, as without a settings file.
    configure.clear();
    PlanSettings settings = plan_settings_from(configure);
    EXPECT_EQ(settings.lowest_pitch_name, -1);
    EXPECT_EQ(settings.transpose, 0);
    EXPECT_FALSE(settings.auto_transpose);
    EXPECT_TRUE(settings.play_percussion);
    EXPECT_EQ(settings.speed_percent, 100);
    EXPECT_FALSE(settings.channels);
    EXPECT_FALSE(settings.tracks);

    configure["lowest_pitch_name"] = 3;
    configure["transpose"] = -7;
    configure["auto_transpose"] = 1;
    configure["play_percussion"] = 0;
    configure["speed_percent"] = 150;
    configure.set_list("channels", {1, 10});
    configure.set_list("tracks", {2});
    settings = plan_settings_from(configure);
    EXPECT_EQ(settings.lowest_pitch_name, 3);
    EXPECT_EQ(settings.transpose, -7);
    EXPECT_TRUE(settings.auto_transpose);
    EXPECT_FALSE(settings.play_percussion);
    EXPECT_EQ(settings.speed_percent, 150);
    EXPECT_EQ(settings.channels, (std::vector<int>{1, 10}));
    EXPECT_EQ(settings.tracks, (std::vector<int>{2}));
}

// A track-name meta event at tick 0.
std::string track_name(const std::string& name) {
    std::string bytes = testing::event(0, {0xFF, 0x03, static_cast<int>(name.size())});
    return bytes + name;
}

struct ChoiceCase {
    const char* what;
    std::string file;  // members of configure.json
    int base_note;
    long long note_ons;
    long long played;
    std::vector<long long> track_note_ons;
    std::vector<long long> track_left_out;
    std::vector<long long> channel_left_out;  // channels 1, 2 and 10
};

TEST_F(TuneFit, OnlyTheChosenChannelsAndTracksAreAnalysedAndCounted) {
    // A melody high up, a bass that outnumbers it low down, and a drum track that also plays
    // one melody note on channel 1.
    const MidiFile file = parse({
        track({track_name("Melody"), note_on(0, 84), note_on(0, 86), note_on(0, 88)}),
        track({track_name("Bass"), note_on(0, 36, 64, 1), note_on(0, 38, 64, 1),
               note_on(0, 40, 64, 1), note_on(0, 41, 64, 1), note_on(0, 43, 64, 1)}),
        track({note_on(0, 35, 64, 9), note_on(0, 38, 64, 9), note_on(0, 89)}),
    });
    const ChoiceCase cases[] = {
        {"every note", "", 0, 11, 11, {3, 5, 3}, {0, 0, 0}, {0, 0, 0}},
        {"the melody's track", R"("tracks": [1])", 4, 3, 3, {3, 0, 0}, {0, 5, 3}, {1, 5, 2}},
        {"tracks that the file lacks choose nothing",
         R"("tracks": [1, 9])",
         4,
         3,
         3,
         {3, 0, 0},
         {0, 5, 3},
         {1, 5, 2}},
        {"the melody's channel", R"("channels": [1])", 4, 4, 4, {3, 0, 1}, {0, 5, 2}, {0, 5, 2}},
        {"a channel and a track",
         R"("channels": [1, 10], "tracks": [3, 2])",
         0,
         3,
         3,
         {0, 0, 3},
         {3, 5, 0},
         {3, 5, 0}},
        {"the drums chosen but not played",
         R"("channels": [10], "play_percussion": 0)",
         0,
         2,
         0,
         {0, 0, 2},
         {3, 5, 1},
         {4, 5, 0}},
    };
    for (const ChoiceCase& c : cases) {
        configure = configure_record_from_text("{" + c.file + "}");
        FitReport report = fit_report(file, plan_settings_from(configure));
        EXPECT_EQ(report.plan.base_note, c.base_note) << c.what;
        EXPECT_EQ(report.note_ons, c.note_ons) << c.what;
        EXPECT_EQ(report.played, c.played) << c.what;
        ASSERT_EQ(report.tracks.size(), 3U);
        for (std::size_t t = 0; t < 3; ++t) {
            EXPECT_EQ(report.tracks[t].note_ons, c.track_note_ons[t]) << c.what << " track " << t;
            EXPECT_EQ(report.tracks[t].left_out, c.track_left_out[t]) << c.what << " track " << t;
        }
        const std::size_t channels[] = {0, 1, 9};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(report.channels[channels[i]].left_out, c.channel_left_out[i])
                << c.what << " channel " << channels[i] + 1;
        }
    }
    EXPECT_EQ(fit_report(file, plan_settings_from(configure)).tracks[0].name, "Melody");
    EXPECT_EQ(fit_report(file, plan_settings_from(configure)).tracks[1].name, "Bass");
    EXPECT_EQ(fit_report(file, plan_settings_from(configure)).tracks[2].name, "");
    EXPECT_EQ(fit_report(file, plan_settings_from(configure)).tracks[2].channels,
              (1U << 0) | (1U << 9));

    // To choose from, every track counts whole whatever is chosen.
    configure = configure_record_from_text(R"({"tracks": [3], "channels": [10]})");
    const std::vector<TrackCount> tracks = tracks_to_choose(file, plan_settings_from(configure));
    const FitReport whole = fit_report(file, PlanSettings{});
    ASSERT_EQ(tracks.size(), 3U);
    for (std::size_t t = 0; t < 3; ++t) {
        EXPECT_TRUE(tracks[t].chosen) << t;
        EXPECT_EQ(tracks[t].note_ons, whole.tracks[t].note_ons) << t;
        EXPECT_EQ(tracks[t].left_out, 0) << t;
        EXPECT_EQ(tracks[t].channels, whole.tracks[t].channels) << t;
    }
}

TEST(ShownTrackName, FitsAnyBytesOnOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"Piano", "Piano"},
        {"  \x01Lead\tvoice\r\n", "Lead voice"},
        {"旋律", "旋律"},
        {"\xD0\xFD\xC2\xC9", "\xEF\xBF\xBD"},  // 旋律 in GBK: one mark for the run
        {"Bass\xE9 line", "Bass\xEF\xBF\xBD line"},
        {std::string(45, 'x'), std::string(40, 'x') + "…"},
        {std::string(20, 'x') + std::string(21, 'y'),
         std::string(20, 'x') + std::string(20, 'y') + "…"},
        {"  ", ""},
        {"", ""},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(shown_track_name(bytes), shown) << bytes;
    }
}

}  // namespace
}  // namespace velmora
