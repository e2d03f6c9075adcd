// Each note of a tune with what becomes of it: its span, its pitch as read, its outcome as the
// fit report counts it, and its share of the strikes that a 60 Hz game misses.
#include "velmora/core/report/tune_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tune_folder_test.h"
#include "velmora/core/report/key_sheet.h"
#include "velmora/core/settings/settings.h"

namespace velmora {
namespace {

using testing::note_off;
using testing::note_on;
using testing::track;

class TuneNotes : public testing::TuneFolderTest {
protected:
    std::vector<TuneNote> notes_of(const std::string& path) {
        file_ = MidiFile::open(path);
        report_ = fit_report(*file_, plan_settings_from(configure));
        return tune_notes(*file_, report_);
    }

    std::optional<MidiFile> file_;
    FitReport report_;
};

TEST_F(TuneNotes, EachNoteHasItsSpanPitchAndOutcome) {
    struct Expected {
        double start;
        double end;
        int note;
        std::size_t track;
        std::optional<NoteOutcome> outcome;
    };
    // A tick is a millisecond; the second track is on channel 2 and not chosen.
    const std::string path = write_tune({
        track({note_on(0, 60), note_on(0, 40), note_off(500, 60), note_on(0, 61), note_on(250, 78),
               note_off(250, 61), note_off(0, 40), note_on(0, 100), note_on(0, 72, 64, 9),
               note_off(1000, 78)}),
        track({note_on(100, 62, 64, 1), note_off(100, 62, 1)}),
    });
    configure["above_limit"] = 0;
    configure.set_list("tracks", {1});
    configure["transpose"] = 0;
    const std::vector<Expected> expected = {
        {0.0, 0.5, 60, 0, NoteOutcome::own_key},
        {0.0, 1.0, 40, 0, NoteOutcome::octave_moved},
        {0.1, 0.2, 62, 1, std::nullopt},
        {0.5, 1.0, 61, 0, NoteOutcome::black_left_out},
        {0.75, 2.0, 78, 0, NoteOutcome::both_neighbours},
        {1.0, 2.0, 100, 0, NoteOutcome::above},
        {1.0, 2.0, 72, 0, NoteOutcome::own_key},
    };
    const std::vector<TuneNote> notes = notes_of(path);
    ASSERT_EQ(notes.size(), expected.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_DOUBLE_EQ(notes[i].start_seconds, expected[i].start);
        EXPECT_DOUBLE_EQ(notes[i].end_seconds, expected[i].end);
        EXPECT_EQ(notes[i].note, expected[i].note);
        EXPECT_EQ(notes[i].track, expected[i].track);
        EXPECT_EQ(notes[i].outcome, expected[i].outcome);
    }
}

TEST_F(TuneNotes, PitchIsReadShiftedAndTimesFollowTheSpeed) {
    const std::string path = write_tune({track({note_on(1000, 60), note_off(1000, 60)})});
    configure["transpose"] = -3;
    configure["speed_percent"] = 200;
    const std::vector<TuneNote> notes = notes_of(path);
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0].note, 57);
    EXPECT_DOUBLE_EQ(notes[0].start_seconds, 0.5);
    EXPECT_DOUBLE_EQ(notes[0].end_seconds, 1.0);
}

TEST_F(TuneNotes, ARestrikeCloserThanAFrameIsMissedAndOneAFrameApartIsSeen) {
    // z struck at 0, let go at 100 ms and struck again 5 ms later; x struck 100 ms apart.
    const std::string path =
        write_tune({track({note_on(0, 60), note_on(0, 62), note_off(100, 60), note_off(0, 62),
                           note_on(5, 60), note_on(95, 62), note_off(100, 60), note_off(0, 62)})});
    const std::vector<TuneNote> notes = notes_of(path);
    ASSERT_EQ(notes.size(), 4U);
    EXPECT_DOUBLE_EQ(notes[0].missed_strikes, 0.0);
    EXPECT_DOUBLE_EQ(notes[1].missed_strikes, 0.0);
    EXPECT_GT(notes[2].missed_strikes, 0.5);  // z again after 5 ms
    EXPECT_DOUBLE_EQ(notes[3].missed_strikes, 0.0);
}

TEST_F(TuneNotes, AddsUpToTheFitReportAndToTheMissedStrikesOfAPlay) {
    // Chords, repeated and overlapping keys, a black key on both neighbours, notes folded onto
    // one key, the percussion channel and a note held to the end.
    std::vector<std::string> events;
    for (int i = 0; i < 120; ++i) {
        events.push_back(note_on(i % 3 == 0 ? 7 : 3, 60 + (i * 5) % 37, 64, i % 11 == 0 ? 9 : 0));
        events.push_back(note_on(0, 48 + (i * 7) % 13));
        events.push_back(note_off(i % 4 + 2, 60 + ((i + 3) * 5) % 37));
        events.push_back(note_off(0, 48 + ((i + 1) * 7) % 13));
    }
    events.push_back(note_on(10, 78));
    const std::string path =
        write_tune({track(events),
                    track({note_on(30, 60), note_off(4, 60), note_on(1, 60), note_off(40, 60)})});
    for (const bool percussion : {true, false}) {
        SCOPED_TRACE(percussion ? "with percussion" : "without percussion");
        configure["play_percussion"] = percussion ? 1 : 0;
        const std::vector<TuneNote> notes = notes_of(path);
        std::array<long long, note_outcome_count> outcomes{};
        double missed = 0;
        for (const TuneNote& note : notes) {
            ASSERT_TRUE(note.outcome.has_value());
            ++outcomes[static_cast<std::size_t>(*note.outcome)];
            missed += note.missed_strikes;
        }
        EXPECT_EQ(outcomes, report_.outcomes);
        const std::vector<StrikesSeen> seen =
            strikes_seen(*file_, report_.plan, report_.settings.fitting, game_frame_60_hz, {});
        EXPECT_GT(seen[0].missed, 1.0);
        EXPECT_NEAR(missed, seen[0].missed, 1e-6);
    }
}

}  // namespace
}  // namespace velmora
