// How several players share one tune: which tracks each plays (or, when all the notes are on
// one track, which channels), and the transposition of each, so that together they strike the
// most notes on their own key.
#pragma once

#include <cstddef>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/play_plan.h"

namespace velmora {

// The players that a split is made for.
inline constexpr int fewest_players = 2;
inline constexpr int most_players = 8;

// The notes of one player: the tracks or the channels to choose and the transpose to set.
struct TunePart {
    std::vector<int> voices;  // tracks or channels, numbered from 1 as the settings number them
    int transpose = 0;        // semitones, from -6 to +5
    int base_note = 0;        // the base octave that the play chooses for this part
    long long note_ons = 0;   // the part's note-ons that strike, percussion included
    long long own_keys = 0;   // of them, those that land on their own key
};

// A split of a tune among players, every note-on in exactly one part.
struct PartSplit {
    bool by_channel = false;  // the voices are channels: the file has one track with notes
    std::size_t voices = 0;   // the tracks (or channels) that have notes
    bool exact = true;        // the best split of all; else the result of a local search
    // In the order of each part's first voice; empty when there are fewer voices than players.
    std::vector<TunePart> parts;
    long long note_ons = 0;  // of the whole tune
    long long own_keys = 0;  // of all the parts together
};

// The split of `file` among `players` that puts the most note-ons on their own key, each part
// with the best of the shifts from -6 to +5 and the base octave that a play would choose for
// it (the one that `settings` fix, else the octave analysis of the part's notes); `settings`
// also say whether the percussion channel plays. Their transpose, auto_transpose, channels
// and tracks are not used: the split sets them.
PartSplit split_parts(const MidiFile& file, int players, const PlanSettings& settings);

}  // namespace velmora
