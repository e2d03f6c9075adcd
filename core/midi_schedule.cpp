#include "midi_schedule.h"

#include <algorithm>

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

// Room for every message; the few meta events among them make it a slight overestimate.
std::size_t message_count(const std::vector<MidiTrack>& tracks) {
    std::size_t count = 0;
    for (const MidiTrack& track : tracks) {
        count += track.size();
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

// A merge key that orders by tick, then by track: the tick above, the track in the low 32 bits.
std::uint64_t merge_key(std::uint32_t tick, std::uint32_t track) {
    return (std::uint64_t{tick} << 32) | track;
}

constexpr std::uint64_t no_more_messages = ~std::uint64_t{0};

// The merge reads each track's messages in order, but from many tracks at once, which the
// processor's own prefetching does not follow well: asking for a track's messages a little
// ahead takes about a quarter off the merge of a 16-track file.
constexpr std::size_t prefetch_distance = 16;

void prefetch(const MidiMessage* message) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(message);
#else
    (void)message;
#endif
}

// Formats 0 and 1: a k-way merge of the tracks, each already in tick order, through a winner
// tree: the leaves hold each track's next key, every inner node the least of its two children.
// Replaying one leaf-to-root path per message takes log2(k) comparisons without a branch.
void merge_simultaneous_tracks(const std::vector<MidiTrack>& tracks, SecondsSweep& sweep,
                               std::vector<ScheduledMessage>& schedule) {
    std::size_t leaves = 1;
    while (leaves < tracks.size()) {
        leaves *= 2;
    }
    std::vector<std::uint64_t> tree(2 * leaves, no_more_messages);
    std::vector<std::uint32_t> next(tracks.size());
    auto next_key = [&](std::uint32_t t) {
        return next[t] < tracks[t].size() ? merge_key(tracks[t][next[t]].tick, t)
                                          : no_more_messages;
    };
    for (std::uint32_t t = 0; t < tracks.size(); ++t) {
        next[t] = next_handed_over(tracks[t], 0);
        tree[leaves + t] = next_key(t);
    }
    for (std::size_t node = leaves - 1; node >= 1; --node) {
        tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
    }
    while (tree[1] != no_more_messages) {
        const std::uint64_t least = tree[1];
        const auto t = static_cast<std::uint32_t>(least);
        schedule.push_back({sweep.seconds_at(least >> 32), t, next[t]});
        prefetch(&tracks[t][std::min(next[t] + prefetch_distance, tracks[t].size() - 1)]);
        next[t] = next_handed_over(tracks[t], next[t] + 1);
        std::size_t node = leaves + t;
        tree[node] = next_key(t);
        for (node /= 2; node >= 1; node /= 2) {
            tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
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
    schedule.reserve(message_count(tracks));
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
