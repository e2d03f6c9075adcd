// The MIDI files the project generates: the demo tune, benchmark inputs and fuzzing seeds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "midi_writer.h"

namespace velmora {

// "Twinkle, Twinkle, Little Star" (traditional), arranged for the instrument: about 14 s,
// melody in octaves 5 and 6 with three black-key ornaments, accompaniment in octave 4 and a
// few bass notes in octave 3 that the default settings fold up.
MidiFileWriter demo_tune();

// The demo tune moved up `semitones` into another key, with a drum track on channel 10 (bass
// drum, snare and hi-hat on every beat) when `drums` is true: the shape of most tunes that
// players bring.
MidiFileWriter demo_tune_in_key(int semitones, bool drums);

// Format 1, `tracks` tracks holding `note_messages` note-on and note-off messages in all,
// evenly spread, pitches 36..95 from a fixed pseudo-random sequence.
MidiFileWriter throughput_file(int note_messages, int tracks);

// Format 0, one note every `interval_ms` ms for `seconds` s, each held for half the interval.
MidiFileWriter timing_file(int seconds, int interval_ms);

// Small files of every shape the reader accepts, named by what they exercise.
std::vector<std::pair<std::string, MidiFileWriter>> fuzz_seeds();

}  // namespace velmora
