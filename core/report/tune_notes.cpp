#include "velmora/core/report/tune_notes.h"

#include <deque>
#include <map>
#include <tuple>

#include "velmora/core/play/key_frames.h"

namespace velmora {
namespace {

using std::chrono::nanoseconds;

// The misses of one key as the play strikes it: a strike ends at the key's release, or at its
// next strike, which releases it first, and its share of the misses is known then.
class KeyMisses {
public:
    KeyMisses() : count_(game_frame_60_hz) {}

    void strike(std::size_t note, nanoseconds at, std::vector<TuneNote>& notes) {
        release(at, notes);
        missed_before_ = count_.missed();
        count_.add({at, 0, true});
        striking_note_ = note;
    }

    void release(nanoseconds at, std::vector<TuneNote>& notes) {
        if (!striking_note_) {
            return;
        }
        count_.add({at, 0, false});
        end_strike(notes);
    }

    // A key still down at the tune's end is taken as held to the end, as MissedStrikes does.
    void end_strike(std::vector<TuneNote>& notes) {
        if (striking_note_) {
            notes[*striking_note_].missed_strikes += count_.missed() - missed_before_;
            striking_note_.reset();
        }
    }

private:
    MissedStrikes count_;
    double missed_before_ = 0;
    std::optional<std::size_t> striking_note_;
};

}  // namespace

std::vector<TuneNote> tune_notes(const MidiFile& file, const FitReport& report) {
    const NoteReading& reading = report.plan.reading;
    const std::map<int, char> map = note_map_for(report.plan.base_note);
    const FitSettings& fitting = report.settings.fitting;
    std::vector<TuneNote> notes;
    // The notes still sounding by track, channel and note number as the file has it; a
    // note-off ends the earliest of them.
    std::map<std::tuple<std::uint32_t, int, int>, std::deque<std::size_t>> sounding;
    std::map<int, KeyMisses> keys;  // by the key's note number

    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    while (order.next(due)) {
        const MidiMessage& message = file.tracks()[due.track][due.index];
        if (message.type != MessageType::note_on && message.type != MessageType::note_off) {
            continue;
        }
        const double seconds = due.seconds * report.plan.seconds_scale;
        const bool strikes = message.type == MessageType::note_on && message.velocity() > 0;
        auto& notes_sounding = sounding[{due.track, message.channel & 0x0F, message.note()}];
        if (!strikes && !notes_sounding.empty()) {
            notes[notes_sounding.front()].end_seconds = seconds;
            notes_sounding.pop_front();
        }
        const bool chosen =
            reading.takes_track(due.track) && reading.takes_channel(message.channel);
        const std::optional<int> n = chosen ? reading.note_of(message) : std::nullopt;
        if (strikes) {
            TuneNote note;
            note.start_seconds = seconds;
            note.end_seconds = report.seconds;
            note.note = n.value_or(message.note() + reading.shift);
            note.track = due.track;
            note.channel = message.channel & 0x0F;
            if (chosen) {
                note.outcome = n ? note_outcome(*n, map, fitting) : NoteOutcome::channel_left_out;
            }
            notes_sounding.push_back(notes.size());
            notes.push_back(note);
        }
        if (!n) {
            continue;
        }
        // Timed as the play's pass times it.
        const auto at = std::chrono::round<nanoseconds>(std::chrono::duration<double>(seconds));
        for (int candidate : fit_note(*n, map, fitting)) {
            if (map.count(candidate) == 0) {
                continue;
            }
            if (strikes) {
                keys[candidate].strike(notes.size() - 1, at, notes);
            } else {
                keys[candidate].release(at, notes);
            }
        }
    }
    for (auto& [key_note, key] : keys) {
        key.end_strike(notes);
    }
    return notes;
}

}  // namespace velmora
