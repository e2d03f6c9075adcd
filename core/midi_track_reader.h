// Reads the events of one MTrk chunk. Internal to the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi_byte_cursor.h"
#include "midi_file.h"

namespace velmora::midi_detail {

// Reads the events of a track chunk whose bytes `chunk` spans, up to its end-of-track event or
// the chunk's end. Appends the track's tempo changes (ticks within the track) to `tempos`, and
// puts the text of its first track-name event, as the file has it, into `name`.
MidiTrack read_track(ByteCursor chunk, std::vector<TempoChange>& tempos, std::string& name);

}  // namespace velmora::midi_detail
