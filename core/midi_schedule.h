// The time line of a file's tracks and their merge into play order, with due times in
// seconds. Internal to the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"
#include "midi_track_reader.h"

namespace velmora::midi_detail {

// How ticks become seconds: seconds = ticks · factor / divisor, where factor is the tempo in
// µs per quarter (follows_tempo) or a constant of the SMPTE frame rate.
struct TickClock {
    bool follows_tempo;
    std::uint32_t factor;
    double divisor;
};

// Everything but the tracks that the play order needs.
struct TimeLine {
    TickClock clock;
    // Formats 0 and 1 play the tracks at once, format 2 one after another.
    bool in_sequence;
    // The set-tempo events of each track in file order, with ticks within their track.
    std::vector<std::vector<TempoChange>> track_tempos;
    // Formats 0 and 1 with a clock that follows the tempo, when more than one track changes
    // it: the tempo changes of all tracks in the order of tempo_map().
    std::vector<TempoChange> merged_tempos;
    // Format 2: the tick at which each track starts, counted from the start of the first.
    std::vector<std::uint64_t> track_start;
};

// The time line of `tracks`. `tempos` holds the set-tempo events of every track in track
// order, with ticks within their track; a clock that does not follow the tempo ignores them.
TimeLine build_time_line(const std::vector<MidiTrack>& tracks, int format, const TickClock& clock,
                         std::vector<std::vector<TempoChange>> tempos);

// Formats 0 and 1: the tempo changes of every track on one time line, by tick, then by track
// (empty when the clock ignores the tempo). Only when more than one track changes the tempo is
// this a merged copy; otherwise it is that track's own list.
const std::vector<TempoChange>& tempo_map(const TimeLine& line);

}  // namespace velmora::midi_detail
