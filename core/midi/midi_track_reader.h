// Reads the events of one MTrk chunk. Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi_byte_cursor.h"
#include "velmora/core/midi/midi_file.h"

namespace velmora::midi_detail {

// Every event takes at least 2 bytes (a delta time and a running-status program or pressure
// change), so a chunk of n bytes holds n / 2 messages at most.
inline constexpr std::size_t min_event_bytes = 2;

// Reads the events of a track chunk whose bytes `chunk` spans, up to its end-of-track event or
// the chunk's end, into the messages from `free_messages` on, which holds chunk.bytes_left() /
// min_event_bytes of them; gives the track. Appends the track's tempo changes (ticks within
// the track) to `tempos`, puts the text of its first track-name event, as the file has it,
// into `name`, and adds its note-ons to `note_ons`.
MidiTrack read_track(ByteCursor chunk, MidiMessage* free_messages, std::vector<TempoChange>& tempos,
                     std::string& name, NoteOnCounts& note_ons);

}  // namespace velmora::midi_detail
