#include "tune_fit.h"

#include <algorithm>

#include "settings.h"

namespace velmora {
namespace {

bool strikes(const MidiMessage& message) {
    return message.type == MessageType::note_on && message.velocity() > 0;
}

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

}  // namespace

PlanSettings plan_settings_in_force() {
    PlanSettings settings;
    settings.lowest_pitch_name = configure_value("lowest_pitch_name");
    settings.transpose = configure_value("transpose");
    settings.auto_transpose = configure_value("auto_transpose") == 1;
    settings.play_percussion = configure_value("play_percussion") != 0;
    settings.speed_percent = configure_value("speed_percent");
    return settings;
}

PlayPlan plan_play(const MidiFile& file, const PlanSettings& settings) {
    const NoteOnCounts& counts = file.note_on_counts();
    PlayPlan plan;
    plan.reading.shift = settings.transpose;
    plan.reading.percussion = settings.play_percussion;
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
    for (std::size_t on_percussion = 0; on_percussion < 2; ++on_percussion) {
        // As NoteReading::note_of has it: the percussion channel may be left out.
        if (on_percussion == 1 && !reading.percussion) {
            continue;
        }
        const auto& strikes_by_note = counts.by_note[on_percussion][1];  // velocity above 0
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

NoteOutcome note_outcome(int n, const std::map<int, char>& map) {
    if (map.count(n) != 0) {
        return NoteOutcome::own_key;
    }
    const int folded = fold_note(n, map);
    if (map.count(folded) != 0) {
        return NoteOutcome::octave_moved;
    }
    if (folded < map.begin()->first) {
        return NoteOutcome::below;
    }
    if (folded > map.rbegin()->first) {
        return NoteOutcome::above;
    }
    std::vector<int> candidates = fit_note(n, map);
    auto on_keys = std::count_if(candidates.begin(), candidates.end(),
                                 [&map](int candidate) { return map.count(candidate) != 0; });
    return on_keys == 0   ? NoteOutcome::black_left_out
           : on_keys == 1 ? NoteOutcome::one_neighbour
                          : NoteOutcome::both_neighbours;
}

FitReport fit_report(const MidiFile& file, const PlanSettings& settings) {
    FitReport report;
    report.settings = settings;
    report.plan = plan_play(file, settings);
    // The last due time, read off the play order as it goes: a whole copy of the order
    // would cost 16 bytes a message for one number.
    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    double last_due_seconds = 0;
    while (order.next(due)) {
        last_due_seconds = due.seconds;
    }
    report.seconds = last_due_seconds * report.plan.seconds_scale;
    const std::map<int, char> map = note_map_for(report.plan.base_note);
    for (const MidiTrack& track : file.tracks()) {
        for (const MidiMessage& message : track) {
            if (!strikes(message)) {
                continue;
            }
            std::optional<int> n = report.plan.reading.note_of(message);
            NoteOutcome outcome = n ? note_outcome(*n, map) : NoteOutcome::channel_left_out;
            bool played = outcome == NoteOutcome::own_key || outcome == NoteOutcome::octave_moved ||
                          outcome == NoteOutcome::one_neighbour ||
                          outcome == NoteOutcome::both_neighbours;
            ++report.outcomes[static_cast<std::size_t>(outcome)];
            ChannelCount& channel = report.channels[message.channel & 0x0F];
            ++channel.note_ons;
            ++report.note_ons;
            if (played) {
                ++channel.played;
                ++report.played;
            }
        }
    }
    if (!settings.auto_transpose) {
        int shift =
            best_shift(file.note_on_counts(), report.plan.reading, settings.lowest_pitch_name);
        if (shift != 0) {
            NoteReading shifted = report.plan.reading;
            shifted.shift += shift;
            report.better_shift = shift;
            report.better_own_keys =
                own_key_count(file.note_on_counts(), shifted, settings.lowest_pitch_name);
        }
    }
    return report;
}

}  // namespace velmora
