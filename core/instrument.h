// The game's instrument: 21 keys in three rows of seven white notes, the note map of the
// current play, the fitting of any MIDI note onto those keys, and the key events.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "midi_file.h"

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

// The base octave 0..6 whose three octaves hold the most note-ons of `tracks` (ties go to the
// lowest; a file without note-ons gives 0). Note-ons whose octave has no counter (below 12,
// above 119) are left out of the count.
int get_base_note(const std::vector<MidiTrack>& tracks);

// The base octave for a play: the setting lowest_pitch_name unless it is -1, else the analysis.
int choose_base_note(const std::vector<MidiTrack>& tracks);

// Replaces note_map with the 21 keys placed on base octave `base_note`.
void build_note_map(int base_note);

// Fits note number `n` onto the instrument as the settings say: one note, or the two
// neighbours of a black key (the lower first). A result may lie outside note_map.
std::vector<int> get_note(int n);

// Adds `hex_key_code` to pressed_key and sends one key-down for that scan code.
void press_key(std::uint16_t hex_key_code);

// Removes `hex_key_code` from pressed_key if present and sends one key-up for it.
void release_key(std::uint16_t hex_key_code);

}  // namespace velmora
