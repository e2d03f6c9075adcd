/*
 * Builds a file's play plan from the settings in force: the channels and tracks read, the shift,
 * the base note and the speed scale. The automatic shift comes from best_shift, which tries each
 * shift in tie order. It counts through own_key_count how many strikes land on the note map and
 * keeps the first shift with the most. Texts are also given for plans that cannot play: a channel
 * or track choice without strikes, or a start after the tune's end.
 */
#include "velmora/core/play/play_plan.h"

#include <algorithm>

#include "velmora/core/play/play_progress.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/tune_choices.h"

namespace velmora {
namespace {

// Every shift tried, in the order that settles ties: 0, +1, -1, +2, -2, ... +5, -5, -6.
std::vector<int> shifts_in_tie_order() {
    // If the bounds were -6 and +5, distances 1 to 6 would give +1, -1, … +5, -5 and then only -6.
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
        // A channel list replaces the whole mask, with bit n-1 for channel n; channels {1, 10}
        // give 0x0201.
        reading.channels = 0;
        for (int channel : *channels) {
            reading.channels |= static_cast<std::uint16_t>(1U << (channel - 1));
        }
    }
    if (const std::optional<std::vector<int>>& tracks = settings.tracks) {
        reading.every_track = false;
        reading.tracks.clear();
        for (int track : *tracks) {
            // Settings count tracks from 1 and the reading from 0; sort and unique drop
            // duplicates, so {3, 1, 3} becomes {0, 2}.
            reading.tracks.push_back(static_cast<std::size_t>(track - 1));
        }
        std::sort(reading.tracks.begin(), reading.tracks.end());
        reading.tracks.erase(std::unique(reading.tracks.begin(), reading.tracks.end()),
                             reading.tracks.end());
    }
}

// The note-ons of `counts` that strike (a velocity above 0) on the channels that `reading`
// takes.
std::uint64_t striking_note_ons(const NoteOnCounts& counts, const NoteReading& reading) {
    std::uint64_t strikes = 0;
    for (int channel = 0; channel < 16; ++channel) {
        if (reading.takes_channel(channel)) {
            // Only the [1] row of each taken channel's counts is summed, adding the count of every
            // note number.
            for (std::uint64_t count : counts.by_channel[static_cast<std::size_t>(channel)][1]) {
                strikes += count;
            }
        }
    }
    return strikes;
}

std::string numbers_text(const std::vector<int>& numbers) {
    std::string text;
    for (int number : numbers) {
        // A separator goes only between numbers, so {1, 3} gives "1、3" and an empty list gives "".
        text += (text.empty() ? "" : "、") + std::to_string(number);
    }
    return text;
}

}  // namespace

NoteOnCounts chosen_note_ons(const MidiFile& file, const NoteReading& reading) {
    // With every track read, the file's own totals serve; otherwise only the chosen tracks are
    // counted again, skipping indexes past the last track.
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

PlanSettings plan_settings_from(const ConfigureRecord& record) {
    PlanSettings settings;
    settings.lowest_pitch_name = configure_value(record, "lowest_pitch_name");
    settings.transpose = configure_value(record, "transpose");
    settings.auto_transpose = configure_value(record, "auto_transpose") == 1;
    settings.play_percussion = configure_value(record, "play_percussion") != 0;
    settings.speed_percent = configure_value(record, "speed_percent");
    settings.channels = configure_list(record, "channels");
    settings.tracks = configure_list(record, "tracks");
    return settings;
}

PlanSettings plan_settings_in_force(const std::string& path) {
    return plan_settings_from(configure_for_file(path));
}

std::optional<std::string> empty_choice_text(const MidiFile& file, const PlanSettings& settings) {
    if (!settings.channels && !settings.tracks) {
        return std::nullopt;
    }
    NoteReading reading;
    choose_notes(reading, settings);
    // No text when the choice has strikes, or when the whole file has none, since the choice then
    // empties nothing.
    if (striking_note_ons(chosen_note_ons(file, reading), reading) > 0 ||
        striking_note_ons(file.note_on_counts(), NoteReading{}) == 0) {
        return std::nullopt;
    }
    const std::string tracks = settings.tracks ? "音轨 " + numbers_text(*settings.tracks) : "";
    const std::string channels =
        settings.channels ? "声道 " + numbers_text(*settings.channels) : "";
    const std::string track_count =
        "（乐曲共 " + std::to_string(file.tracks().size()) + " 个音轨）";
    // The text names whichever of tracks and channels was chosen; the track count is added only
    // when tracks were chosen.
    if (!settings.channels) {
        return "选定的" + tracks + " 中没有音符" + track_count;
    }
    if (!settings.tracks) {
        return "选定的" + channels + " 中没有音符";
    }
    return "选定的" + tracks + " 中没有选定的" + channels + " 的音符" + track_count;
}

std::optional<std::string> play_refusal_text(const MidiFile& file, const PlanSettings& settings,
                                             const PlayPlan& plan,
                                             std::chrono::nanoseconds start_at) {
    if (std::optional<std::string> empty_choice = empty_choice_text(file, settings)) {
        return empty_choice;
    }
    // A start at or before zero needs no length check.
    if (start_at <= std::chrono::nanoseconds::zero()) {
        return std::nullopt;
    }
    // The length to the millisecond, rounded up, as a start point would be written.
    const auto length =
        std::chrono::ceil<std::chrono::milliseconds>(tune_length(file, plan.seconds_scale));
    // The comparison uses the rounded-up length, so a start of 90.0004 s against a length of
    // 90.0003 s (ceil 90.001 s) still plays.
    if (start_at <= length) {
        return std::nullopt;
    }
    return start_past_end_text(start_at, length);
}

std::string start_past_end_text(std::chrono::nanoseconds start_at,
                                std::chrono::milliseconds length) {
    return "开始时刻 " + moment_text(start_at) + " 在乐曲结尾之后（乐曲时长 " +
           moment_text(length) + "）";
}

PlayPlan plan_play(const MidiFile& file, const PlanSettings& settings) {
    PlayPlan plan;
    plan.reading.shift = settings.transpose;
    plan.reading.percussion = settings.play_percussion;
    choose_notes(plan.reading, settings);
    const NoteOnCounts counts = chosen_note_ons(file, plan.reading);
    if (settings.auto_transpose) {
        plan.auto_shift = best_shift(counts, plan.reading, settings.lowest_pitch_name);
        // The automatic shift is added on top of the manual transpose and kept in auto_shift for
        // the report.
        plan.reading.shift += plan.auto_shift;
    }
    // Gets the reading with its final shift, automatic part included.
    plan.base_note = choose_base_note(counts, plan.reading, settings.lowest_pitch_name);
    // 100 / 100 is exactly 1, so the file's own tempo keeps every due time as it is.
    plan.seconds_scale = 100.0 / std::max(1, settings.speed_percent);
    return plan;
}

long long own_key_count(const NoteOnCounts& counts, const NoteReading& reading,
                        int lowest_pitch_name) {
    // The base note is chosen for each shifted reading, so every shift tried may move the keyboard
    // as well.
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
            // A note counts when its shifted number has a key; for example, note 59 with shift +1
            // counts if 60 is mapped.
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
    // Starting at -1 lets even a shift that reaches no key win; with a strict >, the earliest in
    // tie order keeps any tie, so 0 wins ties.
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
    // Only positive numbers get a sign added: 3 gives "+3", -2 gives "-2" and 0 gives "0".
    return (semitones > 0 ? "+" : "") + std::to_string(semitones);
}

}  // namespace velmora
