// The play order of a file's tracks, with due times in seconds. Internal to the reader.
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

// Every message but the meta events of `tracks`, merged by time as the reader's ordering
// rules say. `tempos` holds the set-tempo events of every track in track order, with ticks
// within their track; a clock that does not follow the tempo ignores them.
std::vector<ScheduledMessage> build_schedule(const std::vector<MidiTrack>& tracks, int format,
                                             const TickClock& clock,
                                             const std::vector<std::vector<TempoChange>>& tempos);

}  // namespace velmora::midi_detail
