// How a file fits the instrument under the settings: what a play makes of the file before its
// first key event, and what becomes of each of its note-ons.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "instrument.h"
#include "midi_file.h"

namespace velmora {

// The shifts that auto_transpose and the fit report try, in semitones.
inline constexpr int lowest_tried_shift = -6;
inline constexpr int highest_tried_shift = 5;

// What the settings make of a file for one play.
struct PlayPlan {
    NoteReading reading;       // shift: transpose plus auto_shift
    int auto_shift = 0;        // the shift that auto_transpose chose; 0 when it is off
    int base_note = 0;         // the base octave, chosen under `reading`
    double seconds_scale = 1;  // due times are multiplied by this: 100 / speed_percent
};

// The settings that shape a play's plan. The folding of notes outside the keys and the black
// keys follow the instrument's settings (fit_note), which the plan does not change.
struct PlanSettings {
    int lowest_pitch_name = -1;  // the base octave, or -1 to let the octave analysis choose
    int transpose = 0;           // semitones added to every note
    bool auto_transpose = false;
    bool play_percussion = true;
    int speed_percent = 100;
    // The channels (1..16) and tracks (1..) whose notes play; every one when empty.
    std::optional<std::vector<int>> channels;
    std::optional<std::vector<int>> tracks;
};

// The plan settings of the record in force, each entry the file lacks at its default.
PlanSettings plan_settings_in_force();

// The plan of a play of `file` under `settings`. It reads the note-ons that the reader counted,
// not the messages: with auto_transpose that is 24 passes over them saved.
PlayPlan plan_play(const MidiFile& file, const PlanSettings& settings);

// Note-ons of `counts` that land on their own key when read with `reading` and the base octave
// is `lowest_pitch_name`, or when that is -1 chosen under `reading`. Only note-ons that strike
// count: those with a velocity above 0.
long long own_key_count(const NoteOnCounts& counts, const NoteReading& reading,
                        int lowest_pitch_name);

// The shift from -6 to +5, added to that of `reading`, under which the most note-ons land on
// their own key (base octave as for own_key_count); ties go to the shift nearest 0, then to
// the upward one.
int best_shift(const NoteOnCounts& counts, const NoteReading& reading, int lowest_pitch_name);

// A shift in semitones as the texts write it: "+2", "0", "-3".
std::string signed_text(int semitones);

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
NoteOutcome note_outcome(int n, const std::map<int, char>& map);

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

// A track name as the file has it, made fit for one line of the console: well-formed UTF-8
// kept, each run of bytes that are not shown as one U+FFFD, control characters as blanks, blanks
// trimmed, and cut to 40 characters.
std::string shown_track_name(const std::string& bytes);

}  // namespace velmora
