#include "velmora/core/report/part_split.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// The search tries every split while the voices are at most this many: the fits of all 4096
// sets of voices and a pass over the splits of each set, a fraction of a second.
constexpr std::size_t most_voices_searched_exactly = 12;
// A bound on the local search's passes, for files with very many tracks.
constexpr int most_improving_passes = 50;
// The local searches from different orders of the voices, of which the best is kept.
constexpr int local_search_starts = 20;

// The note-ons of one voice as the fit counts them: every taken note-on moved onto channel 0,
// so that the fit reads one channel instead of sixteen; own_key_count and the octave analysis
// count all taken channels alike.
struct VoiceNotes {
    int number = 0;  // the track or channel, from 1
    NoteOnCounts counts;
    long long strikes = 0;  // its note-ons with a velocity above 0, percussion included
};

// How one part fits the instrument at its best shift.
struct PartFit {
    long long own_keys = 0;
    int transpose = 0;
    int base_note = 0;
};

void add_channel(NoteOnCounts& into, const NoteOnCounts& from, int channel) {
    for (std::size_t velocity = 0; velocity < 2; ++velocity) {
        for (std::size_t note = 0; note < 128; ++note) {
            into.by_channel[0][velocity][note] +=
                from.by_channel[static_cast<std::size_t>(channel)][velocity][note];
        }
    }
}

long long strikes_of(const NoteOnCounts& counts) {
    long long strikes = 0;
    for (const auto& by_velocity : counts.by_channel) {
        strikes += std::accumulate(by_velocity[1].begin(), by_velocity[1].end(), 0LL);
    }
    return strikes;
}

// The voice of `number` whose note-ons are `counts` in the channels of `channel_mask`.
VoiceNotes voice_of(int number, const NoteOnCounts& counts, std::uint16_t channel_mask,
                    bool percussion) {
    VoiceNotes voice;
    voice.number = number;
    for (int channel = 0; channel < 16; ++channel) {
        if ((channel_mask >> channel & 1U) == 0) {
            continue;
        }
        NoteOnCounts one;
        one.by_channel[static_cast<std::size_t>(channel)] =
            counts.by_channel[static_cast<std::size_t>(channel)];
        voice.strikes += strikes_of(one);
        if (percussion || channel != percussion_channel) {
            add_channel(voice.counts, counts, channel);
        }
    }
    return voice;
}

// The voices of `file` that have notes: its tracks, or the channels of its one track with
// notes.
std::vector<VoiceNotes> voices_of(const MidiFile& file, bool percussion, bool& by_channel) {
    std::vector<NoteOnCounts> track_counts;
    std::vector<int> tracks_with_notes;
    for (std::size_t index = 0; index < file.tracks().size(); ++index) {
        track_counts.push_back(count_note_ons({file.tracks()[index]}));
        if (strikes_of(track_counts.back()) > 0) {
            tracks_with_notes.push_back(static_cast<int>(index));
        }
    }
    std::vector<VoiceNotes> voices;
    by_channel = tracks_with_notes.size() == 1;
    if (by_channel) {
        const NoteOnCounts& counts = track_counts[static_cast<std::size_t>(tracks_with_notes[0])];
        for (int channel = 0; channel < 16; ++channel) {
            VoiceNotes voice = voice_of(channel + 1, counts,
                                        static_cast<std::uint16_t>(1U << channel), percussion);
            if (voice.strikes > 0) {
                voices.push_back(voice);
            }
        }
        return voices;
    }
    for (int index : tracks_with_notes) {
        voices.push_back(
            voice_of(index + 1, track_counts[static_cast<std::size_t>(index)], 0xFFFF, percussion));
    }
    return voices;
}

class PartSearch {
public:
    PartSearch(std::vector<VoiceNotes> voices, int lowest_pitch_name)
        : voices_(std::move(voices)), lowest_pitch_name_(lowest_pitch_name) {}

    const std::vector<VoiceNotes>& voices() const { return voices_; }

    // The fit of the part that plays `members` (indexes into the voices, sorted), remembered.
    const PartFit& fit(const std::vector<std::size_t>& members) {
        auto known = fits_.find(members);
        if (known != fits_.end()) {
            return known->second;
        }
        NoteOnCounts counts;
        for (std::size_t member : members) {
            add_channel(counts, voices_[member].counts, 0);
        }
        NoteReading reading;
        reading.channels = 1;  // the notes are all on channel 0
        PartFit fit;
        fit.transpose = best_shift(counts, reading, lowest_pitch_name_);
        reading.shift = fit.transpose;
        fit.own_keys = own_key_count(counts, reading, lowest_pitch_name_);
        fit.base_note = choose_base_note(counts, reading, lowest_pitch_name_);
        return fits_.emplace(members, fit).first->second;
    }

    long long own_keys(const std::vector<std::size_t>& members) {
        return members.empty() ? 0 : fit(members).own_keys;
    }

private:
    std::vector<VoiceNotes> voices_;
    int lowest_pitch_name_;
    std::map<std::vector<std::size_t>, PartFit> fits_;
};

std::vector<std::size_t> members_of(std::uint32_t set) {
    std::vector<std::size_t> members;
    for (std::size_t voice = 0; set >> voice != 0; ++voice) {
        if ((set >> voice & 1U) != 0) {
            members.push_back(voice);
        }
    }
    return members;
}

// Every split of the voices into `players` parts, by sets of voices: best[k][set] is the most
// own-key note-ons of `set` split into k parts, the part that holds the set's lowest voice
// chosen first. Gives the parts as sets of voices.
std::vector<std::vector<std::size_t>> best_split(PartSearch& search, int players) {
    const std::size_t count = search.voices().size();
    const std::uint32_t sets = 1U << count;
    std::vector<long long> own(sets, 0);
    for (std::uint32_t set = 1; set < sets; ++set) {
        own[set] = search.own_keys(members_of(set));
    }
    constexpr long long impossible = -1;
    std::vector<std::vector<long long>> best(static_cast<std::size_t>(players) + 1,
                                             std::vector<long long>(sets, impossible));
    std::vector<std::vector<std::uint32_t>> first_part(static_cast<std::size_t>(players) + 1,
                                                       std::vector<std::uint32_t>(sets, 0));
    for (std::uint32_t set = 1; set < sets; ++set) {
        best[1][set] = own[set];
        first_part[1][set] = set;
    }
    for (std::size_t parts = 2; parts <= static_cast<std::size_t>(players); ++parts) {
        for (std::uint32_t set = 1; set < sets; ++set) {
            const std::uint32_t lowest = set & (~set + 1);
            const std::uint32_t others = set ^ lowest;
            // Each subset of the others joins the lowest voice in the first part.
            for (std::uint32_t with = others;; with = (with - 1) & others) {
                const std::uint32_t part = lowest | with;
                const std::uint32_t rest = set ^ part;
                if (rest != 0 && best[parts - 1][rest] != impossible &&
                    own[part] + best[parts - 1][rest] > best[parts][set]) {
                    best[parts][set] = own[part] + best[parts - 1][rest];
                    first_part[parts][set] = part;
                }
                if (with == 0) {
                    break;
                }
            }
        }
    }
    std::vector<std::vector<std::size_t>> split;
    std::uint32_t rest = sets - 1;
    for (auto parts = static_cast<std::size_t>(players); parts >= 1; --parts) {
        split.push_back(members_of(first_part[parts][rest]));
        rest ^= first_part[parts][rest];
    }
    return split;
}

// The own-key note-ons of all the parts of `split` together.
long long split_own_keys(PartSearch& search, const std::vector<std::vector<std::size_t>>& split) {
    long long own_keys = 0;
    for (const std::vector<std::size_t>& part : split) {
        own_keys += search.own_keys(part);
    }
    return own_keys;
}

// A split built from the voices in `order`: each joins the part where it adds the most
// own-key note-ons (an empty part while as many voices are left as empty parts), then single
// moves of a voice and swaps of two voices between parts are made while one of them adds
// own-key note-ons.
std::vector<std::vector<std::size_t>> locally_best_split(PartSearch& search, int players,
                                                         const std::vector<std::size_t>& order) {
    std::vector<std::vector<std::size_t>> split(static_cast<std::size_t>(players));
    auto joined = [](std::vector<std::size_t> part, std::size_t voice) {
        part.insert(std::upper_bound(part.begin(), part.end(), voice), voice);
        return part;
    };
    auto left = [](std::vector<std::size_t> part, std::size_t voice) {
        part.erase(std::find(part.begin(), part.end(), voice));
        return part;
    };
    for (std::size_t placed = 0; placed < order.size(); ++placed) {
        const std::size_t voice = order[placed];
        const auto empty_parts = static_cast<std::size_t>(std::count_if(
            split.begin(), split.end(), [](const auto& part) { return part.empty(); }));
        const bool must_fill = empty_parts == order.size() - placed;
        std::size_t chosen = split.size();
        long long chosen_gain = 0;
        for (std::size_t part = 0; part < split.size(); ++part) {
            if (must_fill && !split[part].empty()) {
                continue;
            }
            long long gain =
                search.own_keys(joined(split[part], voice)) - search.own_keys(split[part]);
            if (chosen == split.size() || gain > chosen_gain) {
                chosen = part;
                chosen_gain = gain;
            }
        }
        split[chosen] = joined(split[chosen], voice);
    }
    std::vector<std::size_t> part_of(order.size());
    for (std::size_t part = 0; part < split.size(); ++part) {
        for (std::size_t voice : split[part]) {
            part_of[voice] = part;
        }
    }
    // Replaces parts `a` and `b` with `new_a` and `new_b` when they hold more own-key
    // note-ons together.
    auto improve = [&](std::size_t a, std::size_t b, std::vector<std::size_t> new_a,
                       std::vector<std::size_t> new_b) {
        if (search.own_keys(new_a) + search.own_keys(new_b) <=
            search.own_keys(split[a]) + search.own_keys(split[b])) {
            return false;
        }
        split[a] = std::move(new_a);
        split[b] = std::move(new_b);
        for (std::size_t part : {a, b}) {
            for (std::size_t voice : split[part]) {
                part_of[voice] = part;
            }
        }
        return true;
    };
    for (int pass = 0; pass < most_improving_passes; ++pass) {
        bool improved = false;
        for (std::size_t voice = 0; voice < order.size(); ++voice) {
            for (std::size_t to = 0; to < split.size(); ++to) {
                const std::size_t from = part_of[voice];
                if (to != from && split[from].size() > 1) {
                    improved |=
                        improve(from, to, left(split[from], voice), joined(split[to], voice));
                }
            }
            for (std::size_t other = voice + 1; other < order.size(); ++other) {
                const std::size_t a = part_of[voice];
                const std::size_t b = part_of[other];
                if (a != b) {
                    improved |= improve(a, b, joined(left(split[a], voice), other),
                                        joined(left(split[b], other), voice));
                }
            }
        }
        if (!improved) {
            break;
        }
    }
    return split;
}

// More voices than the exact search takes: the best of local searches (locally_best_split),
// the first with the voices in order of their note-ons, the largest first, the others in
// orders shuffled by a fixed seed, so that a split is the same every time. A local best, not
// always the best of all.
std::vector<std::vector<std::size_t>> improved_split(PartSearch& search, int players) {
    const std::vector<VoiceNotes>& voices = search.voices();
    std::vector<std::size_t> order(voices.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&voices](std::size_t a, std::size_t b) {
        return voices[a].strikes > voices[b].strikes;
    });
    std::vector<std::vector<std::size_t>> best = locally_best_split(search, players, order);
    long long best_own_keys = split_own_keys(search, best);
    std::mt19937 shuffle_seed(1);
    for (int start = 1; start < local_search_starts; ++start) {
        std::shuffle(order.begin(), order.end(), shuffle_seed);
        std::vector<std::vector<std::size_t>> split = locally_best_split(search, players, order);
        const long long own_keys = split_own_keys(search, split);
        if (own_keys > best_own_keys) {
            best = std::move(split);
            best_own_keys = own_keys;
        }
    }
    return best;
}

}  // namespace

PartSplit split_parts(const MidiFile& file, int players, const PlanSettings& settings) {
    PartSplit result;
    PartSearch search(voices_of(file, settings.play_percussion, result.by_channel),
                      settings.lowest_pitch_name);
    const std::vector<VoiceNotes>& voices = search.voices();
    result.voices = voices.size();
    result.note_ons = strikes_of(file.note_on_counts());
    if (players < 1 || voices.size() < static_cast<std::size_t>(players)) {
        return result;
    }
    result.exact = voices.size() <= most_voices_searched_exactly;
    std::vector<std::vector<std::size_t>> split =
        result.exact ? best_split(search, players) : improved_split(search, players);
    std::sort(split.begin(), split.end());
    for (const std::vector<std::size_t>& members : split) {
        TunePart part;
        const PartFit& fit = search.fit(members);
        part.transpose = fit.transpose;
        part.base_note = fit.base_note;
        part.own_keys = fit.own_keys;
        for (std::size_t member : members) {
            part.voices.push_back(voices[member].number);
            part.note_ons += voices[member].strikes;
        }
        result.own_keys += part.own_keys;
        result.parts.push_back(part);
    }
    return result;
}

}  // namespace velmora
