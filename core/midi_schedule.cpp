#include "midi_schedule.h"

#include <algorithm>
#include <functional>

namespace velmora::midi_detail {
namespace {

// Seconds of ticks met in ascending order, in one sweep over the tempo changes.
class SecondsSweep {
public:
    SecondsSweep(const TickClock& clock, const std::vector<TempoChange>& changes)
        : changes_(changes), factor_(clock.factor), divisor_(clock.divisor) {}

    // Seconds from tick 0 to `tick`; `tick` never less than at the call before.
    double seconds_at(std::uint64_t tick) {
        while (next_change_ < changes_.size() && changes_[next_change_].tick <= tick) {
            const TempoChange& change = changes_[next_change_++];
            segment_seconds_ += span_seconds(change.tick - segment_tick_);
            segment_tick_ = change.tick;
            factor_ = change.us_per_quarter;
        }
        return segment_seconds_ + span_seconds(tick - segment_tick_);
    }

private:
    // Exact up to one rounding while ticks · factor stays below 2^53.
    double span_seconds(std::uint64_t ticks) const {
        return static_cast<double>(ticks) * factor_ / divisor_;
    }

    const std::vector<TempoChange>& changes_;
    std::size_t next_change_ = 0;
    std::uint64_t segment_tick_ = 0;
    double segment_seconds_ = 0.0;
    std::uint32_t factor_;
    double divisor_;
};

std::uint32_t next_handed_over(const MidiTrack& track, std::uint32_t index) {
    while (index < track.size() && track[index].type == MessageType::meta) {
        ++index;
    }
    return index;
}

std::size_t count_handed_over(const std::vector<MidiTrack>& tracks) {
    std::size_t count = 0;
    for (const MidiTrack& track : tracks) {
        for (const MidiMessage& message : track) {
            count += message.type != MessageType::meta;
        }
    }
    return count;
}

// Tempo changes of every track on one time line, ordered by tick, then track.
std::vector<TempoChange> merged_tempo_map(const std::vector<std::vector<TempoChange>>& tempos) {
    std::vector<TempoChange> merged;
    for (const std::vector<TempoChange>& track_tempos : tempos) {
        merged.insert(merged.end(), track_tempos.begin(), track_tempos.end());
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    return merged;
}

// A heap key that orders by tick, then by track: the tick above, the track in the low 32 bits.
std::uint64_t merge_key(std::uint32_t tick, std::uint32_t track) {
    return (std::uint64_t{tick} << 32) | track;
}

// Replaces the least key of the min-heap `heap` by `key` and restores the heap order.
void replace_least(std::vector<std::uint64_t>& heap, std::uint64_t key) {
    const std::size_t size = heap.size();
    std::size_t hole = 0;
    for (;;) {
        std::size_t child = 2 * hole + 1;
        if (child >= size) {
            break;
        }
        if (child + 1 < size && heap[child + 1] < heap[child]) {
            ++child;
        }
        if (key <= heap[child]) {
            break;
        }
        heap[hole] = heap[child];
        hole = child;
    }
    heap[hole] = key;
}

// Formats 0 and 1: a k-way merge of the tracks, each already in tick order.
void merge_simultaneous_tracks(const std::vector<MidiTrack>& tracks, SecondsSweep& sweep,
                               std::vector<ScheduledMessage>& schedule) {
    std::vector<std::uint32_t> next(tracks.size());
    std::vector<std::uint64_t> heap;
    heap.reserve(tracks.size());
    for (std::uint32_t t = 0; t < tracks.size(); ++t) {
        next[t] = next_handed_over(tracks[t], 0);
        if (next[t] < tracks[t].size()) {
            heap.push_back(merge_key(tracks[t][next[t]].tick, t));
        }
    }
    std::make_heap(heap.begin(), heap.end(), std::greater<>());
    while (!heap.empty()) {
        const std::uint64_t least = heap.front();
        const auto t = static_cast<std::uint32_t>(least);
        const MidiTrack& track = tracks[t];
        const std::uint32_t index = next[t];
        schedule.push_back({sweep.seconds_at(least >> 32), t, index});
        next[t] = next_handed_over(track, index + 1);
        if (next[t] < track.size()) {
            replace_least(heap, merge_key(track[next[t]].tick, t));
        } else {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            heap.pop_back();
        }
    }
}

// Format 2: each track starts where the one before ended, at the default tempo.
void play_tracks_in_sequence(const std::vector<MidiTrack>& tracks, const TickClock& clock,
                             const std::vector<std::vector<TempoChange>>& tempos,
                             std::vector<ScheduledMessage>& schedule) {
    std::vector<std::uint64_t> track_start(tracks.size());
    std::vector<TempoChange> tempo_map;
    std::uint64_t start = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        track_start[t] = start;
        if (clock.follows_tempo) {
            tempo_map.push_back({start, default_tempo_us_per_quarter});
            for (const TempoChange& change : tempos[t]) {
                tempo_map.push_back({start + change.tick, change.us_per_quarter});
            }
        }
        if (!tracks[t].empty()) {
            start += tracks[t].back().tick;
        }
    }
    SecondsSweep sweep(clock, tempo_map);
    for (std::uint32_t t = 0; t < tracks.size(); ++t) {
        const MidiTrack& track = tracks[t];
        for (std::uint32_t i = next_handed_over(track, 0); i < track.size();
             i = next_handed_over(track, i + 1)) {
            schedule.push_back({sweep.seconds_at(track_start[t] + track[i].tick), t, i});
        }
    }
}

}  // namespace

std::vector<ScheduledMessage> build_schedule(const std::vector<MidiTrack>& tracks, int format,
                                             const TickClock& clock,
                                             const std::vector<std::vector<TempoChange>>& tempos) {
    std::vector<ScheduledMessage> schedule;
    schedule.reserve(count_handed_over(tracks));
    if (format == 2) {
        play_tracks_in_sequence(tracks, clock, tempos, schedule);
    } else {
        const std::vector<TempoChange> tempo_map =
            clock.follows_tempo ? merged_tempo_map(tempos) : std::vector<TempoChange>{};
        SecondsSweep sweep(clock, tempo_map);
        merge_simultaneous_tracks(tracks, sweep, schedule);
    }
    return schedule;
}

}  // namespace velmora::midi_detail
