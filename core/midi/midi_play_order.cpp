#include "midi_play_order.h"

#include <algorithm>
#include <utility>

namespace velmora::midi_detail {
namespace {

// Seconds of ticks met in ascending order, in one sweep over the tempo changes. Every due
// time is the seconds up to the last tempo change plus ticks · tempo / divisor since then,
// computed the same way whichever path leads to it.
class SecondsSweep {
public:
    SecondsSweep(const TickClock& clock, const std::vector<TempoChange>& changes)
        : changes_(&changes), factor_(clock.factor), divisor_(clock.divisor) {
        find_next_change();
    }

    // Seconds from tick 0 to `tick`; `tick` never less than at the call before.
    double seconds_at(std::uint64_t tick) {
        // Messages of one moment (a chord, its tracks) share their due time: one division.
        if (tick == last_tick_) {
            return last_seconds_;
        }
        change_tempo_up_to(tick);
        last_tick_ = tick;
        last_seconds_ = segment_seconds_ + span_seconds(tick - segment_tick_);
        return last_seconds_;
    }

    // Format 2: from `start_tick` on, the default tempo, then `changes` (ticks within the track
    // that starts there). The changes before, all at or before `start_tick`, still count.
    void begin_track(std::uint64_t start_tick, const std::vector<TempoChange>& changes) {
        change_tempo_up_to(start_tick);
        change_tempo(start_tick, default_tempo_us_per_quarter);
        changes_ = &changes;
        next_change_ = 0;
        changes_start_ = start_tick;
        find_next_change();
        last_tick_ = no_tick;
    }

private:
    static constexpr std::uint64_t no_tick = ~std::uint64_t{0};

    void change_tempo_up_to(std::uint64_t tick) {
        while (next_change_tick_ <= tick) {
            change_tempo(next_change_tick_, (*changes_)[next_change_++].us_per_quarter);
            find_next_change();
        }
    }

    void find_next_change() {
        next_change_tick_ = next_change_ < changes_->size()
                                ? changes_start_ + (*changes_)[next_change_].tick
                                : no_tick;
    }

    void change_tempo(std::uint64_t tick, std::uint32_t us_per_quarter) {
        segment_seconds_ += span_seconds(tick - segment_tick_);
        segment_tick_ = tick;
        factor_ = us_per_quarter;
    }

    // Exact up to one rounding while ticks · factor stays below 2^53.
    double span_seconds(std::uint64_t ticks) const {
        return static_cast<double>(ticks) * factor_ / divisor_;
    }

    const std::vector<TempoChange>* changes_;
    std::size_t next_change_ = 0;
    std::uint64_t changes_start_ = 0;
    // The tick of changes_[next_change_], or no_tick past the last change.
    std::uint64_t next_change_tick_ = no_tick;
    std::uint64_t segment_tick_ = 0;
    double segment_seconds_ = 0.0;
    std::uint32_t factor_;
    double divisor_;
    std::uint64_t last_tick_ = no_tick;
    double last_seconds_ = 0.0;
};

std::uint32_t next_handed_over(const MidiTrack& track, std::uint32_t index) {
    while (index < track.size() && track[index].type == MessageType::meta) {
        ++index;
    }
    return index;
}

// Tempo changes of every track on one time line, ordered by tick, then track.
std::vector<TempoChange> merged_tempo_map(const std::vector<std::vector<TempoChange>>& tempos) {
    std::size_t count = 0;
    std::vector<std::uint64_t> first_keys(tempos.size(), TrackMerge::exhausted);
    for (std::uint32_t t = 0; t < tempos.size(); ++t) {
        count += tempos[t].size();
        if (!tempos[t].empty()) {
            first_keys[t] = TrackMerge::key(tempos[t].front().tick, t);
        }
    }
    TrackMerge merge(first_keys);
    std::vector<std::size_t> next(tempos.size(), 0);
    std::vector<TempoChange> merged;
    merged.reserve(count);
    while (merge.least() != TrackMerge::exhausted) {
        const std::uint32_t t = TrackMerge::track_of(merge.least());
        const std::vector<TempoChange>& changes = tempos[t];
        merged.push_back(changes[next[t]++]);
        merge.advance(t, next[t] < changes.size() ? TrackMerge::key(changes[next[t]].tick, t)
                                                  : TrackMerge::exhausted);
    }
    return merged;
}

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

}  // namespace

TrackMerge::TrackMerge(const std::vector<std::uint64_t>& first_keys) {
    while (leaves_ < first_keys.size()) {
        leaves_ *= 2;
    }
    tree_.assign(2 * leaves_, exhausted);
    std::copy(first_keys.begin(), first_keys.end(), tree_.begin() + leaves_);
    for (std::size_t node = leaves_ - 1; node >= 1; --node) {
        tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
    }
}

TimeLine build_time_line(const std::vector<MidiTrack>& tracks, int format, const TickClock& clock,
                         std::vector<std::vector<TempoChange>> tempos) {
    TimeLine line{clock, format == 2, std::move(tempos), {}, {}};
    if (!line.in_sequence) {
        const auto changing =
            std::count_if(line.track_tempos.begin(), line.track_tempos.end(),
                          [](const std::vector<TempoChange>& changes) { return !changes.empty(); });
        if (clock.follows_tempo && changing > 1) {
            line.merged_tempos = merged_tempo_map(line.track_tempos);
        }
        return line;
    }
    // Format 2: each track starts where the one before ended.
    line.track_start.resize(tracks.size());
    std::uint64_t start = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        line.track_start[t] = start;
        if (!tracks[t].empty()) {
            start += tracks[t].back().tick;
        }
    }
    return line;
}

const std::vector<TempoChange>& tempo_map(const TimeLine& line) {
    static const std::vector<TempoChange> none;
    if (!line.clock.follows_tempo || line.in_sequence) {
        return none;
    }
    if (!line.merged_tempos.empty()) {
        return line.merged_tempos;
    }
    for (const std::vector<TempoChange>& changes : line.track_tempos) {
        if (!changes.empty()) {
            return changes;
        }
    }
    return none;
}

}  // namespace velmora::midi_detail

namespace velmora {

using midi_detail::next_handed_over;
using midi_detail::TrackMerge;

// Formats 0 and 1 merge the tracks through a TrackMerge; format 2 reads them one after another.
struct PlayOrder::State {
    State(const std::vector<MidiTrack>& file_tracks, const midi_detail::TimeLine& file_line)
        : tracks(file_tracks),
          line(file_line),
          sweep(line.clock, midi_detail::tempo_map(line)),
          next(line.in_sequence ? 0 : tracks.size()),
          merge(first_keys()) {
        if (line.in_sequence) {
            begin_track();
        }
    }

    // Formats 0 and 1: the key of each track's first message handed over.
    std::vector<std::uint64_t> first_keys() {
        std::vector<std::uint64_t> keys(next.size());
        for (std::uint32_t t = 0; t < next.size(); ++t) {
            next[t] = next_handed_over(tracks[t], 0);
            keys[t] = next_key(t);
        }
        return keys;
    }

    std::uint64_t next_key(std::uint32_t t) const {
        return next[t] < tracks[t].size() ? TrackMerge::key(tracks[t][next[t]].tick, t)
                                          : TrackMerge::exhausted;
    }

    bool next_merged(ScheduledMessage& due) {
        const std::uint64_t least = merge.least();
        if (least == TrackMerge::exhausted) {
            return false;
        }
        const std::uint32_t t = TrackMerge::track_of(least);
        const MidiTrack& from = tracks[t];
        due = {sweep.seconds_at(TrackMerge::tick_of(least)), t, next[t]};
        midi_detail::prefetch(&from[std::min<std::size_t>(next[t] + midi_detail::prefetch_distance,
                                                          from.size() - 1)]);
        next[t] = next_handed_over(from, next[t] + 1);
        merge.advance(t, next_key(t));
        return true;
    }

    // Format 2: the time line of tracks[track] from its start on.
    void begin_track() {
        if (track < tracks.size() && line.clock.follows_tempo) {
            sweep.begin_track(line.track_start[track], line.track_tempos[track]);
        }
    }

    bool next_in_sequence(ScheduledMessage& due) {
        while (track < tracks.size()) {
            const MidiTrack& current = tracks[track];
            index = next_handed_over(current, index);
            if (index < current.size()) {
                due = {sweep.seconds_at(line.track_start[track] + current[index].tick), track,
                       index};
                ++index;
                return true;
            }
            ++track;
            index = 0;
            begin_track();
        }
        return false;
    }

    const std::vector<MidiTrack>& tracks;
    const midi_detail::TimeLine& line;
    midi_detail::SecondsSweep sweep;
    // Formats 0 and 1: the index of each track's next message handed over, and the merge.
    std::vector<std::uint32_t> next;
    TrackMerge merge;
    // Format 2: where the reading stands.
    std::uint32_t track = 0;
    std::uint32_t index = 0;
};

PlayOrder::PlayOrder(const MidiFile& file)
    : state_(std::make_unique<State>(file.tracks_, file.time_line_)) {}
PlayOrder::~PlayOrder() = default;
PlayOrder::PlayOrder(PlayOrder&&) noexcept = default;
PlayOrder& PlayOrder::operator=(PlayOrder&&) noexcept = default;

bool PlayOrder::next(ScheduledMessage& due) {
    return state_->line.in_sequence ? state_->next_in_sequence(due) : state_->next_merged(due);
}

}  // namespace velmora
