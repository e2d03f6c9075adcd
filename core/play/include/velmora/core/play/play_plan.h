// What the settings make of a file for one play, before its first key event: the notes read,
// the shift, the base octave and the speed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/settings/settings.h"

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

// The settings that shape a play's plan, read once at the play's start.
struct PlanSettings {
    int lowest_pitch_name = -1;  // the base octave, or -1 to let the octave analysis choose
    int transpose = 0;           // semitones added to every note
    bool auto_transpose = false;
    bool play_percussion = true;
    int speed_percent = 100;
    // The channels (1..16) and tracks (1..) whose notes play; every one when empty.
    std::optional<std::vector<int>> channels;
    std::optional<std::vector<int>> tracks;
    // How the notes are fitted onto the keys (fit_note), as in force when these settings are
    // made; the plan does not change them.
    FitSettings fitting = fit_settings_in_force();
};

// The plan settings of `record`, each entry it lacks at its default.
PlanSettings plan_settings_from(const ConfigureRecord& record);
// The plan settings in force for a play of the file at `path`: configure's, with that tune's
// own choices in place (tune_choices.h).
PlanSettings plan_settings_in_force(const std::string& path);

// The note-ons of the tracks that `reading` takes: those the reader counted when it takes
// every track, else a count of the chosen tracks alone.
NoteOnCounts chosen_note_ons(const MidiFile& file, const NoteReading& reading);

// What is wrong when the channels or the tracks that `settings` choose take no note-on of
// `file`, which has some, e.g. "选定的音轨 9 中没有音符（乐曲共 4 个音轨）"; nothing when they
// take one, when nothing is chosen and when the file has no note at all.
std::optional<std::string> empty_choice_text(const MidiFile& file, const PlanSettings& settings);

// The refusal of a start point that lies past the tune's end, with the tune's length (to the
// millisecond, rounded up): "开始时刻 9:00 在乐曲结尾之后（乐曲时长 0:14.250）".
std::string start_past_end_text(std::chrono::nanoseconds start_at,
                                std::chrono::milliseconds length);

// What keeps a play of `file` under `settings`, planned as `plan`, from beginning at
// `start_at` (at the play's speed, from tick 0): a choice of channels or tracks that takes no
// note (empty_choice_text), or a start point past the tune's last message, said with the
// tune's length; nothing when it can begin.
std::optional<std::string> play_refusal_text(const MidiFile& file, const PlanSettings& settings,
                                             const PlayPlan& plan,
                                             std::chrono::nanoseconds start_at);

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

}  // namespace velmora
