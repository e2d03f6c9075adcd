// The game's instrument: 21 keys in three rows of seven white notes, the note map of the
// current play, the fitting of any MIDI note onto those keys, and the key events.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "velmora/core/midi/midi_file.h"

namespace velmora {

// Key letters, lowest pitch first: bottom, home and top letter rows.
extern const std::array<char, 21> key;
// Key letter -> PC scan code (set 1, make code). Named vk as ever, but the values are scan codes.
extern const std::map<char, std::uint16_t> vk;
// Note offsets of the 21 keys for base octave 0 (12 = C0 ... 47 = B2).
extern const std::array<int, 21> note;

// Note number -> key letter for the current play; empty until the first play builds it.
extern std::map<int, char> note_map;
// Scan codes pressed and not released since; nothing but press_key and release_key changes it.
extern std::set<std::uint16_t> pressed_key;

// MIDI channel 10, numbered from 0 as messages carry it: the percussion channel of General MIDI.
inline constexpr int percussion_channel = 9;

// How a play reads the notes of a file: the semitones added to every note, and whether the
// percussion channel takes part. The default reads the file as it stands.
struct NoteReading {
    int shift = 0;
    bool percussion = true;
    // The channels taken, bit c for channel c counted from 0; every channel by default.
    std::uint16_t channels = 0xFFFF;
    // The tracks taken, as indexes into the file's tracks, sorted; used only when
    // every_track is false.
    bool every_track = true;
    std::vector<std::size_t> tracks;

    // The note number that a note message stands for, shifted (it may lie below 0 or above
    // 127), or nothing when its channel is left out.
    std::optional<int> note_of(const MidiMessage& message) const;
    // True when the notes of `channel` (counted from 0) are taken.
    bool takes_channel(int channel) const { return (channels >> (channel & 0x0F) & 1U) != 0; }
    // True when the notes of the file's track with index `track` are taken.
    bool takes_track(std::size_t track) const;
};

// The base octave 0..6 whose three octaves hold the most note-ons of `tracks` as `reading`
// gives them (ties go to the lowest; a file without note-ons gives 0). Note-ons whose octave
// has no counter (below 12, above 119) are left out of the count.
int get_base_note(const std::vector<MidiTrack>& tracks, const NoteReading& reading = {});
// The same from the note-ons counted by note number (MidiFile::note_on_counts()).
int get_base_note(const NoteOnCounts& counts, const NoteReading& reading);

// The base octave for a play: `lowest_pitch_name` unless it is -1, else the analysis of the
// note-ons counted by note number.
int choose_base_note(const NoteOnCounts& counts, const NoteReading& reading,
                     std::int32_t lowest_pitch_name);

// The note map of base octave `base_note`: the 21 keys' note numbers -> key letters.
std::map<int, char> note_map_for(int base_note);

// Replaces note_map with the 21 keys placed on base octave `base_note`.
void build_note_map(int base_note);

// How notes are fitted onto the keys: the settings below_limit, above_limit and black_key_1 to
// black_key_3, read once for a play.
struct FitSettings {
    std::int32_t below_limit;
    std::int32_t above_limit;
    std::array<std::int32_t, 3> black_keys;  // black_key_1 (lowest row) to black_key_3
};

// The fit settings of the record in force, each entry the file lacks at its default.
FitSettings fit_settings_in_force();

// Note `n` moved by octaves into the keys of `map` as below_limit and above_limit say; it may
// still lie outside them.
int fold_note(int n, const std::map<int, char>& map, const FitSettings& settings);

// Fits note number `n` onto the keys of `map` as `settings` say: one note, or the two
// neighbours of a black key (the lower first). A result may lie outside the map.
std::vector<int> fit_note(int n, const std::map<int, char>& map, const FitSettings& settings);

// fit_note against note_map, the map of the current play, and the settings in force.
std::vector<int> get_note(int n);

// Adds `hex_key_code` to pressed_key and sends one key-down for that scan code.
void press_key(std::uint16_t hex_key_code);

// Removes `hex_key_code` from pressed_key if present and sends one key-up for it.
void release_key(std::uint16_t hex_key_code);

}  // namespace velmora
