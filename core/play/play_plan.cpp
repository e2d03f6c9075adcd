#include "velmora/core/play/play_plan.h"

#include <algorithm>

#include "velmora/core/settings/settings.h"

namespace velmora {
namespace {

// Every shift tried, in the order that settles ties: 0, +1, -1, +2, -2, ... +5, -5, -6.
std::vector<int> shifts_in_tie_order() {
    std::vector<int> order{0};
    for (int distance = 1; distance <= std::max(-lowest_tried_shift, highest_tried_shift);
         ++distance) {
        if (distance <= highest_tried_shift) {
            order.push_back(distance);
        }
        if (-distance >= lowest_tried_shift) {
            order.push_back(-distance);
        }
    }
    return order;
}

// The channels and tracks that `settings` choose, into `reading`.
void choose_notes(NoteReading& reading, const PlanSettings& settings) {
    if (const std::optional<std::vector<int>>& channels = settings.channels) {
        reading.channels = 0;
        for (int channel : *channels) {
            reading.channels |= static_cast<std::uint16_t>(1U << (channel - 1));
        }
    }
    if (const std::optional<std::vector<int>>& tracks = settings.tracks) {
        reading.every_track = false;
        reading.tracks.clear();
        for (int track : *tracks) {
            reading.tracks.push_back(static_cast<std::size_t>(track - 1));
        }
        std::sort(reading.tracks.begin(), reading.tracks.end());
        reading.tracks.erase(std::unique(reading.tracks.begin(), reading.tracks.end()),
                             reading.tracks.end());
    }
}

}  // namespace

NoteOnCounts chosen_note_ons(const MidiFile& file, const NoteReading& reading) {
    if (reading.every_track) {
        return file.note_on_counts();
    }
    std::vector<MidiTrack> chosen;
    for (std::size_t index : reading.tracks) {
        if (index < file.tracks().size()) {
            chosen.push_back(file.tracks()[index]);
        }
    }
    return count_note_ons(chosen);
}

PlanSettings plan_settings_in_force() {
    PlanSettings settings;
    settings.lowest_pitch_name = configure_value("lowest_pitch_name");
    settings.transpose = configure_value("transpose");
    settings.auto_transpose = configure_value("auto_transpose") == 1;
    settings.play_percussion = configure_value("play_percussion") != 0;
    settings.speed_percent = configure_value("speed_percent");
    settings.channels = configure_list("channels");
    settings.tracks = configure_list("tracks");
    return settings;
}

PlayPlan plan_play(const MidiFile& file, const PlanSettings& settings) {
    PlayPlan plan;
    plan.reading.shift = settings.transpose;
    plan.reading.percussion = settings.play_percussion;
    choose_notes(plan.reading, settings);
    const NoteOnCounts counts = chosen_note_ons(file, plan.reading);
    if (settings.auto_transpose) {
        plan.auto_shift = best_shift(counts, plan.reading, settings.lowest_pitch_name);
        plan.reading.shift += plan.auto_shift;
    }
    plan.base_note = choose_base_note(counts, plan.reading, settings.lowest_pitch_name);
    // 100 / 100 is exactly 1, so the file's own tempo keeps every due time as it is.
    plan.seconds_scale = 100.0 / std::max(1, settings.speed_percent);
    return plan;
}

long long own_key_count(const NoteOnCounts& counts, const NoteReading& reading,
                        int lowest_pitch_name) {
    const std::map<int, char> map =
        note_map_for(choose_base_note(counts, reading, lowest_pitch_name));
    long long count = 0;
    for (int channel = 0; channel < 16; ++channel) {
        // As NoteReading::note_of has it: channels may be left out, percussion among them.
        if (!reading.takes_channel(channel) ||
            (!reading.percussion && channel == percussion_channel)) {
            continue;
        }
        const auto& strikes_by_note = counts.by_channel[static_cast<std::size_t>(channel)][1];
        for (int note_number = 0; note_number < 128; ++note_number) {
            if (map.count(note_number + reading.shift) != 0) {
                count +=
                    static_cast<long long>(strikes_by_note[static_cast<std::size_t>(note_number)]);
            }
        }
    }
    return count;
}

int best_shift(const NoteOnCounts& counts, const NoteReading& reading, int lowest_pitch_name) {
    int best = 0;
    long long best_count = -1;
    for (int shift : shifts_in_tie_order()) {
        NoteReading shifted = reading;
        shifted.shift += shift;
        long long count = own_key_count(counts, shifted, lowest_pitch_name);
        if (count > best_count) {
            best = shift;
            best_count = count;
        }
    }
    return best;
}

std::string signed_text(int semitones) {
    return (semitones > 0 ? "+" : "") + std::to_string(semitones);
}

}  // namespace velmora
