/*
 * Works out how a MIDI file will fit the instrument under the play settings. plan_play turns the
 * settings into a PlayPlan: note reading, automatic shift, base octave and time scale. fit_report
 * then runs every striking note-on through that plan and counts what becomes of it. The shift
 * search scores note-on counts of the chosen tracks, not the messages, so best_shift and
 * own_key_count can try twelve shifts without reading the file again. The base octave is chosen
 * only once the shift is settled, since which keys a note lands on depends on it. shown_track_name
 * is a separate helper that makes a raw track name printable on one line.
 */
#include "tune_fit.h"

#include <algorithm>

#include "settings.h"
#include "utf8.h"

namespace velmora {
namespace {

// A note-on with velocity 0 is taken as a release, not a strike, so only velocities above 0 count.
bool strikes(const MidiMessage& message) {
    return message.type == MessageType::note_on && message.velocity() > 0;
}

// Every shift tried, in the order that settles ties: 0, +1, -1, +2, -2, ... +5, -5, -6.
std::vector<int> shifts_in_tie_order() {
    std::vector<int> order{0};
    // The loop runs to the larger magnitude of the two bounds, 6 here; at distance 6 only -6 is
    // pushed, since +6 exceeds highest_tried_shift, giving 12 shifts in all.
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
    // Left untouched when no channels are given, so the reading keeps its own default.
    if (const std::optional<std::vector<int>>& channels = settings.channels) {
        reading.channels = 0;
        for (int channel : *channels) {
            // Channel c (1..16) sets bit c-1, so {1, 10} gives 0x0201.
            reading.channels |= static_cast<std::uint16_t>(1U << (channel - 1));
        }
    }
    if (const std::optional<std::vector<int>>& tracks = settings.tracks) {
        reading.every_track = false;
        reading.tracks.clear();
        for (int track : *tracks) {
            // Tracks are given from 1 and stored from 0; sorting and dropping duplicates turns {3,
            // 1, 3} into {0, 2}, so each chosen track is counted once.
            reading.tracks.push_back(static_cast<std::size_t>(track - 1));
        }
        std::sort(reading.tracks.begin(), reading.tracks.end());
        reading.tracks.erase(std::unique(reading.tracks.begin(), reading.tracks.end()),
                             reading.tracks.end());
    }
}

// The note-ons of the tracks that `reading` takes: those the reader counted when it takes
// every track, else a count of the chosen tracks alone.
NoteOnCounts chosen_note_ons(const MidiFile& file, const NoteReading& reading) {
    if (reading.every_track) {
        return file.note_on_counts();
    }
    std::vector<MidiTrack> chosen;
    for (std::size_t index : reading.tracks) {
        // Chosen indices past the file's last track are skipped rather than counted.
        if (index < file.tracks().size()) {
            chosen.push_back(file.tracks()[index]);
        }
    }
    return count_note_ons(chosen);
}

}  // namespace

PlanSettings plan_settings_in_force() {
    PlanSettings settings;
    settings.lowest_pitch_name = configure_value("lowest_pitch_name");
    settings.transpose = configure_value("transpose");
    // auto_transpose is on only for the exact value 1, while play_percussion is on for any value
    // but 0.
    settings.auto_transpose = configure_value("auto_transpose") == 1;
    settings.play_percussion = configure_value("play_percussion") != 0;
    settings.speed_percent = configure_value("speed_percent");
    settings.channels = configure_list("channels");
    settings.tracks = configure_list("tracks");
    return settings;
}

PlayPlan plan_play(const MidiFile& file, const PlanSettings& settings) {
    PlayPlan plan;
    // The manual transpose comes first; the automatic shift is searched on top of it and added to
    // it.
    plan.reading.shift = settings.transpose;
    plan.reading.percussion = settings.play_percussion;
    choose_notes(plan.reading, settings);
    const NoteOnCounts counts = chosen_note_ons(file, plan.reading);
    if (settings.auto_transpose) {
        plan.auto_shift = best_shift(counts, plan.reading, settings.lowest_pitch_name);
        plan.reading.shift += plan.auto_shift;
    }
    // Chosen after the shift is final, so the octave fits the notes as they will be read.
    plan.base_note = choose_base_note(counts, plan.reading, settings.lowest_pitch_name);
    // 100 / 100 is exactly 1, so the file's own tempo keeps every due time as it is.
    plan.seconds_scale = 100.0 / std::max(1, settings.speed_percent);
    return plan;
}

long long own_key_count(const NoteOnCounts& counts, const NoteReading& reading,
                        int lowest_pitch_name) {
    // The base octave is chosen under this reading's shift, so each shift best_shift tries is
    // scored against the octave that shift would get.
    const std::map<int, char> map =
        note_map_for(choose_base_note(counts, reading, lowest_pitch_name));
    long long count = 0;
    for (int channel = 0; channel < 16; ++channel) {
        // As NoteReading::note_of has it: channels may be left out, percussion among them.
        if (!reading.takes_channel(channel) ||
            (!reading.percussion && channel == percussion_channel)) {
            continue;
        }
        // strikes_by_note is indexed by the note number before the shift, 0..127.
        const auto& strikes_by_note = counts.by_channel[static_cast<std::size_t>(channel)][1];
        for (int note_number = 0; note_number < 128; ++note_number) {
            // A note counts only when its shifted number is itself a key of the map; octave
            // folding and black-key neighbours earn nothing here.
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
    // Starting below any real count means the first shift tried, 0, always becomes best, even when
    // no note lands on a key.
    long long best_count = -1;
    for (int shift : shifts_in_tie_order()) {
        NoteReading shifted = reading;
        shifted.shift += shift;
        long long count = own_key_count(counts, shifted, lowest_pitch_name);
        // Strictly greater keeps the earliest shift of a tie, which by the tie order is the one
        // nearest 0 and then the upward one.
        if (count > best_count) {
            best = shift;
            best_count = count;
        }
    }
    return best;
}

std::string signed_text(int semitones) {
    // std::to_string already writes the minus sign, so only positives need a prefix: 2 gives "+2",
    // 0 gives "0".
    return (semitones > 0 ? "+" : "") + std::to_string(semitones);
}

NoteOutcome note_outcome(int n, const std::map<int, char>& map) {
    if (map.count(n) != 0) {
        return NoteOutcome::own_key;
    }
    // The checks run in order: the exact key, then the octave-folded note, then whether folding
    // left it beyond either end of the keys, and only then the neighbours from fit_note.
    const int folded = fold_note(n, map);
    if (map.count(folded) != 0) {
        return NoteOutcome::octave_moved;
    }
    // The map is ordered by note, so begin() is the lowest key and rbegin() the highest; the map
    // must not be empty.
    if (folded < map.begin()->first) {
        return NoteOutcome::below;
    }
    if (folded > map.rbegin()->first) {
        return NoteOutcome::above;
    }
    std::vector<int> candidates = fit_note(n, map);
    auto on_keys = std::count_if(candidates.begin(), candidates.end(),
                                 [&map](int candidate) { return map.count(candidate) != 0; });
    // How many of fit_note's candidates are keys decides: none means left out, one means one
    // neighbour, two or more means both.
    return on_keys == 0   ? NoteOutcome::black_left_out
           : on_keys == 1 ? NoteOutcome::one_neighbour
                          : NoteOutcome::both_neighbours;
}

FitReport fit_report(const MidiFile& file, const PlanSettings& settings) {
    FitReport report;
    report.settings = settings;
    // The plan is made first, since the counts below use its reading and base octave.
    report.plan = plan_play(file, settings);
    // The last due time, read off the play order as it goes: a whole copy of the order
    // would cost 16 bytes a message for one number.
    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    double last_due_seconds = 0;
    while (order.next(due)) {
        last_due_seconds = due.seconds;
    }
    // The last due time is taken at the file's tempo, then scaled by the plan's speed.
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
            // The bit is set for every striking note-on, chosen or not, so a track shows every
            // channel it uses.
            track.channels |= static_cast<std::uint16_t>(1U << (message.channel & 0x0F));
            ChannelCount& channel = report.channels[message.channel & 0x0F];
            // A note-on of a track or channel not chosen counts only as left out and never reaches
            // the outcome counts or the totals.
            if (!track.chosen || !reading.takes_channel(message.channel)) {
                ++track.left_out;
                ++channel.left_out;
                continue;
            }
            std::optional<int> n = reading.note_of(message);
            // When note_of gives no note the outcome is channel_left_out; such a note-on still
            // counts in note_ons, just not as played.
            NoteOutcome outcome = n ? note_outcome(*n, map) : NoteOutcome::channel_left_out;
            bool played = outcome == NoteOutcome::own_key || outcome == NoteOutcome::octave_moved ||
                          outcome == NoteOutcome::one_neighbour ||
                          outcome == NoteOutcome::both_neighbours;
            // outcomes is indexed in the order of the enum, which note_outcome_count must match.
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
    // With auto_transpose the plan already holds the best shift, so a better one is sought only
    // without it.
    if (!settings.auto_transpose) {
        const NoteOnCounts counts = chosen_note_ons(file, report.plan.reading);
        // Searched on top of the manual transpose, so better_shift is relative to it.
        int shift = best_shift(counts, report.plan.reading, settings.lowest_pitch_name);
        // Because ties go to 0, a nonzero shift here puts strictly more note-ons on their own key
        // than the manual transpose alone.
        if (shift != 0) {
            NoteReading shifted = report.plan.reading;
            shifted.shift += shift;
            report.better_shift = shift;
            report.better_own_keys = own_key_count(counts, shifted, settings.lowest_pitch_name);
        }
    }
    return report;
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
        // The mark is added only when the text does not already end with one, so "A\xFF\xFEB"
        // becomes "A", one U+FFFD, then "B".
        if (text.size() < replacement.size() ||
            text.compare(text.size() - replacement.size(), replacement.size(), replacement) != 0) {
            text.append(replacement);
        }
        // Only the first invalid byte is skipped; the next pass either finds valid text or marks
        // the next bad byte, which the check above merges.
        rest.remove_prefix(*bad + 1);
    }
    // Control characters are single bytes in UTF-8, never part of a longer character.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    // A name made only of blanks and control characters comes out empty.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted. At the
        // lead byte of the 41st character the text is cut and an ellipsis added, so a name of
        // exactly 40 characters is kept whole.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && characters++ == longest_name) {
            return text.substr(0, at) + "…";
        }
    }
    return text;
}

}  // namespace velmora
