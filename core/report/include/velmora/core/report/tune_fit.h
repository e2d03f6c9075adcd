// How a file fits the instrument under the settings: what becomes of each of its note-ons.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/play_plan.h"

namespace velmora {

// What becomes of one note-on. A black key that folding has moved counts as a black key.
enum class NoteOutcome {
    own_key,          // played on the key of its own pitch
    octave_moved,     // moved by octaves onto a key
    one_neighbour,    // a black key, played on one neighbouring white key
    both_neighbours,  // a black key, played on both neighbours
    below,            // not played: below the keys after folding
    above,            // not played: above them after folding
    black_left_out,   // not played: a black key that its setting leaves out
    channel_left_out  // not played: the percussion channel is left out
};
inline constexpr std::size_t note_outcome_count = 8;

// The outcome of note number `n` (as read, shifted) against the keys of `map`.
NoteOutcome note_outcome(int n, const std::map<int, char>& map, const FitSettings& settings);

// The note-ons of one channel or one track. With channels or tracks chosen, note_ons and
// played count the chosen ones and left_out the others.
struct ChannelCount {
    long long note_ons = 0;
    long long played = 0;
    long long left_out = 0;
};

struct TrackCount {
    std::string name;  // from its track-name event, fit for one line; empty without one
    bool chosen = true;
    long long note_ons = 0;
    long long played = 0;
    long long left_out = 0;
    std::uint16_t channels = 0;  // bit c: the track has note-ons on channel c (from 0)
};

// The fit of a whole file, counted over its note-ons with a velocity above 0.
struct FitReport {
    PlanSettings settings;  // what the report was made under
    PlayPlan plan;
    double seconds = 0;  // due time of the last message, at the play's speed
    std::array<long long, note_outcome_count> outcomes{};
    std::array<ChannelCount, 16> channels{};
    std::vector<TrackCount> tracks;  // one for each track of the file, in file order
    long long note_ons = 0;
    long long played = 0;
    // Without auto_transpose: the best shift when it puts more note-ons on their own key than
    // no shift does, and that count.
    std::optional<int> better_shift;
    long long better_own_keys = 0;
};

// The fit of `file` under `settings`.
FitReport fit_report(const MidiFile& file, const PlanSettings& settings);

// The transposition that `report` suggests: its settings' transpose moved by the better shift,
// kept within the range of the transpose setting; nothing without a better shift, or when the
// range leaves no other value.
std::optional<int> suggested_transpose(const FitReport& report);

// The tracks of `file` as --check counts them with every track and channel taken, whatever
// `settings` choose: each one's name, its note-ons that strike (note_ons) and its channels;
// for a list of the tracks to choose from.
std::vector<TrackCount> tracks_to_choose(const MidiFile& file, const PlanSettings& settings);

// A track name as the file has it, made fit for one line of the console: well-formed UTF-8
// kept, each run of bytes that are not shown as one U+FFFD, control characters as blanks, blanks
// trimmed, and cut to 40 characters.
std::string shown_track_name(const std::string& bytes);

}  // namespace velmora
