// The play order of a file's tracks: their time line, the merge of tracks by time, and the
// due times in seconds. Internal to the reader; PlayOrder in midi_file.h is its face.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmora/core/midi/midi_file.h"

namespace velmora::midi_detail {

// The time line of `tracks`. `tempos` holds the set-tempo events of every track in track
// order, with ticks within their track; a clock that does not follow the tempo ignores them.
TimeLine build_time_line(const std::vector<MidiTrack>& tracks, int format, const TickClock& clock,
                         std::vector<std::vector<TempoChange>> tempos);

// Formats 0 and 1: the tempo changes of every track on one time line, by tick, then by track
// (empty when the clock ignores the tempo). Only when more than one track changes the tempo is
// this a merged copy; otherwise it is that track's own list.
const std::vector<TempoChange>& tempo_map(const TimeLine& line);

// The merge of k tracks, each already in tick order, by tick and then by track: a winner tree
// whose leaves hold each track's next key and every inner node the least of its two children.
// Replacing a track's key replays one leaf-to-root path: log2(k) comparisons without a branch.
// Both the tempo map and the play order merge through it.
class TrackMerge {
public:
    // No more keys from a track.
    static constexpr std::uint64_t exhausted = ~std::uint64_t{0};

    // The key that orders by tick, then by track: the tick above, the track in the low 32 bits.
    static std::uint64_t key(std::uint32_t tick, std::uint32_t track) {
        return (std::uint64_t{tick} << 32) | track;
    }
    static std::uint32_t track_of(std::uint64_t key) { return static_cast<std::uint32_t>(key); }
    static std::uint32_t tick_of(std::uint64_t key) {
        return static_cast<std::uint32_t>(key >> 32);
    }

    // `first_keys[t]`: the key of track t's first item, or exhausted.
    explicit TrackMerge(const std::vector<std::uint64_t>& first_keys);

    // The least key of all tracks; exhausted once every track is.
    std::uint64_t least() const { return tree_[1]; }

    // Track `track` moves on to an item of key `next_key` (or exhausted).
    void advance(std::uint32_t track, std::uint64_t next_key) {
        // The path from the leaf up: each node takes the least of the key coming up and the
        // sibling's, held in a register rather than read back from the node just written.
        std::size_t node = leaves_ + track;
        tree_[node] = next_key;
        for (; node > 1; node /= 2) {
            next_key = std::min(next_key, tree_[node ^ 1]);
            tree_[node / 2] = next_key;
        }
    }

private:
    std::size_t leaves_ = 1;
    std::vector<std::uint64_t> tree_;
};

}  // namespace velmora::midi_detail
