/*
 * Counts what becomes of every struck note-on of a file under plan settings. note_outcome
 * classifies one shifted note against a key map. fit_report plans the play, tallies the outcomes
 * per track, per channel and overall, and, without auto transpose, records the best shift.
 * suggested_transpose and tracks_to_choose build on that report, and shown_track_name readies
 * names for the console.
 */
#include "velmora/core/report/tune_fit.h"

#include <algorithm>

#include "velmora/core/settings/settings_values.h"
#include "velmora/core/text/utf8.h"

namespace velmora {
namespace {

bool strikes(const MidiMessage& message) {
    return message.type == MessageType::note_on && message.velocity() > 0;
}

}  // namespace

// The checks run in order, and `map` must hold a key, since its first and last entries are read.
// Only a note that folds inside the key range but lands on no key reaches fit_note. There, the
// count of candidates on keys picks the outcome: none, one, or two or more.
NoteOutcome note_outcome(int n, const std::map<int, char>& map, const FitSettings& settings) {
    if (map.count(n) != 0) {
        return NoteOutcome::own_key;
    }
    const int folded = fold_note(n, map, settings);
    if (map.count(folded) != 0) {
        return NoteOutcome::octave_moved;
    }
    if (folded < map.begin()->first) {
        return NoteOutcome::below;
    }
    if (folded > map.rbegin()->first) {
        return NoteOutcome::above;
    }
    std::vector<int> candidates = fit_note(n, map, settings);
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
    // The time is scaled by the plan's seconds_scale to the play's speed.
    report.seconds = last_due_seconds * report.plan.seconds_scale;
    const std::map<int, char> map = note_map_for(report.plan.base_note);
    const NoteReading& reading = report.plan.reading;
    report.tracks.resize(file.tracks().size());
    for (std::size_t index = 0; index < file.tracks().size(); ++index) {
        TrackCount& track = report.tracks[index];
        track.name = shown_track_name(file.track_name(index));
        track.chosen = reading.takes_track(index);
        for (const MidiMessage& message : file.tracks()[index]) {
            if (!strikes(message)) {
                continue;
            }
            // The channel bit is set even for note-ons that are left out, so the track lists every
            // channel it strikes.
            track.channels |= static_cast<std::uint16_t>(1U << (message.channel & 0x0F));
            ChannelCount& channel = report.channels[message.channel & 0x0F];
            // A note-on left out by the track or channel choice adds only to left_out. It never
            // adds to note_ons, outcomes or played.
            if (!track.chosen || !reading.takes_channel(message.channel)) {
                ++track.left_out;
                ++channel.left_out;
                continue;
            }
            std::optional<int> n = reading.note_of(message);
            // A note with no number from the reading counts among note_ons as channel_left_out,
            // unplayed.
            NoteOutcome outcome =
                n ? note_outcome(*n, map, settings.fitting) : NoteOutcome::channel_left_out;
            bool played = outcome == NoteOutcome::own_key || outcome == NoteOutcome::octave_moved ||
                          outcome == NoteOutcome::one_neighbour ||
                          outcome == NoteOutcome::both_neighbours;
            ++report.outcomes[static_cast<std::size_t>(outcome)];
            ++track.note_ons;
            ++channel.note_ons;
            ++report.note_ons;
            if (played) {
                ++track.played;
                ++channel.played;
                ++report.played;
            }
        }
    }
    // The shift's own-key count is measured with the shift added to the plan's current shift.
    if (!settings.auto_transpose) {
        const NoteOnCounts counts = chosen_note_ons(file, report.plan.reading);
        int shift = best_shift(counts, report.plan.reading, settings.lowest_pitch_name);
        if (shift != 0) {
            NoteReading shifted = report.plan.reading;
            shifted.shift += shift;
            report.better_shift = shift;
            report.better_own_keys = own_key_count(counts, shifted, settings.lowest_pitch_name);
        }
    }
    return report;
}

std::optional<int> suggested_transpose(const FitReport& report) {
    if (!report.better_shift) {
        return std::nullopt;
    }
    // If the range ended at 5, a transpose of 4 with a better shift of +3 would clamp to 5. From a
    // transpose of 5, nothing would be suggested.
    const ConfigureAttr& transpose = *find_configure_attr("transpose");
    const int now = report.settings.transpose;
    const int suggested =
        std::clamp(now + *report.better_shift, static_cast<int>(transpose.lowest_value),
                   static_cast<int>(transpose.highest_value));
    return suggested != now ? std::optional<int>(suggested) : std::nullopt;
}

std::vector<TrackCount> tracks_to_choose(const MidiFile& file, const PlanSettings& settings) {
    PlanSettings every_note = settings;
    // With both choices cleared, every track and channel is taken.
    every_note.channels.reset();
    every_note.tracks.reset();
    return fit_report(file, every_note).tracks;
}

std::string shown_track_name(const std::string& bytes) {
    constexpr std::size_t longest_name = 40;
    std::string text;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::optional<std::size_t> bad = first_invalid_utf8_byte(rest);
        std::string_view good = rest.substr(0, bad.value_or(rest.size()));
        text.append(good);
        if (!bad) {
            break;
        }
        // One U+FFFD for a run of such bytes: a name in another encoding shows as one mark.
        const std::string_view replacement = "\xEF\xBF\xBD";
        if (text.size() < replacement.size() ||
            text.compare(text.size() - replacement.size(), replacement.size(), replacement) != 0) {
            text.append(replacement);
        }
        // Exactly one bad byte is skipped, and the check above keeps a run to one mark. Three bad
        // bytes give one U+FFFD, while a bad byte, 'a', and another bad byte give two.
        rest.remove_prefix(*bad + 1);
    }
    // Control characters are single bytes in UTF-8, never part of a longer character.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Only the bytes that start a character are counted. A 40-character name stays whole,
        // while one of 41 characters becomes 40 characters plus "…".
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && characters++ == longest_name) {
            return text.substr(0, at) + "…";
        }
    }
    return text;
}

}  // namespace velmora
