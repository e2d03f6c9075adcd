// Each note of a tune from its note-on to its note-off, with what becomes of it in a play: the
// data of the check's picture.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/report/tune_fit.h"

namespace velmora {

// The frame of a game that reads its keys 60 times a second, as the check counts its misses.
inline constexpr std::chrono::nanoseconds game_frame_60_hz{1'000'000'000 / 60};

// One struck note of a tune (a note-on with a velocity above 0).
struct TuneNote {
    double start_seconds = 0;  // from the tune's tick 0, at the play's speed
    double end_seconds = 0;    // its note-off, or the tune's last due time when it has none
    int note = 0;              // as the play reads it: shifted, so it may lie outside 0..127
    std::size_t track = 0;     // index into the file's tracks
    int channel = 0;           // from 0
    // What becomes of it, as the fit report counts it; nothing when the channels or tracks
    // chosen leave it out.
    std::optional<NoteOutcome> outcome;
    // How many of its strikes (one a key it plays on) a game reading its keys once every
    // game_frame_60_hz misses, on average, with the keys timed as the file times them (no
    // frame step): from 0 to 1 a key; 0 when it is not played.
    double missed_strikes = 0;
};

// The notes of `file` under the plan and settings of `report` (made by fit_report for this
// file), in the order their note-ons fall due. Their outcomes add up to report.outcomes, and
// their missed strikes to what strikes_seen gives without a frame step.
std::vector<TuneNote> tune_notes(const MidiFile& file, const FitReport& report);

}  // namespace velmora
