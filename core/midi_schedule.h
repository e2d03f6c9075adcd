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
    // Tempo changes on one time line in tick order (empty when the clock ignores the tempo);
    // in format 2 the ticks count from the start of the first track.
    std::vector<TempoChange> tempo_map;
    // Format 2: the tick at which each track starts.
    std::vector<std::uint64_t> track_start;
};

// The time line of `tracks`. `tempos` holds the set-tempo events of every track in track
// order, with ticks within their track; a clock that does not follow the tempo ignores them.
TimeLine build_time_line(const std::vector<MidiTrack>& tracks, int format, const TickClock& clock,
                         const std::vector<std::vector<TempoChange>>& tempos);

}  // namespace velmora::midi_detail
