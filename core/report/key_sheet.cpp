/*
 * Turns a play of a MIDI file into timed key presses. key_sheet loads the file, the configure
 * record in force for its path and the plan made from them, throws the play's own refusal text
 * when there is one, and groups the key-downs by due time. strikes_seen replays the same key
 * events once as timed and once through each frame step, counting strikes and misses. Both go
 * through write_down_play, so they follow one order of events.
 */
#include "velmora/core/report/key_sheet.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_plan.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/settings/tune_choices.h"

namespace velmora {
namespace {

// Returns the letter of the first vk entry with this scan code; a code with no entry shows as '?'.
char letter_of(std::uint16_t scan_code) {
    for (const auto& [letter, code] : vk) {
        if (code == scan_code) {
            return letter;
        }
    }
    return '?';
}

// The key events of a play of `file` under `plan` from `start_at` on, through the frame step
// `frame` when there is one, handed to `take` in the order a play sends them. The plan starts
// from the keys that a play begun now would find held.
void write_down_play(const MidiFile& file, const PlayPlan& plan, const FitSettings& fitting,
                     std::optional<std::chrono::nanoseconds> frame,
                     std::chrono::nanoseconds start_at,
                     const std::function<void(const KeyEvent&)>& take) {
    KeyPlan keys(plan, fitting, frame, pressed_key);
    for_each_key_event(file, keys, start_at, take);
}

}  // namespace

std::vector<StrikeMoment> key_sheet(const std::string& path, std::chrono::nanoseconds start_at) {
    const MidiFile file = MidiFile::open(std::filesystem::u8path(path));
    const ConfigureRecord in_force = configure_for_file(path);
    const PlanSettings settings = plan_settings_from(in_force);
    const PlayPlan plan = plan_play(file, settings);
    // A play that would be refused has no sheet either.
    if (std::optional<std::string> refused = play_refusal_text(file, settings, plan, start_at)) {
        throw std::runtime_error(*refused);
    }
    std::vector<StrikeMoment> sheet;
    write_down_play(file, plan, settings.fitting, frame_from(in_force), start_at,
                    [&sheet](const KeyEvent& event) {
                        if (!event.down) {
                            return;
                        }
                        // Only key-downs in a row with the same due time merge, so a three-key
                        // chord becomes one moment with three letters. Key-ups are skipped.
                        if (sheet.empty() || sheet.back().at != event.at) {
                            sheet.push_back({event.at, ""});
                        }
                        sheet.back().letters += letter_of(event.scan_code);
                    });
    return sheet;
}

std::vector<StrikesSeen> strikes_seen(const MidiFile& file, const PlayPlan& plan,
                                      const FitSettings& fitting, std::chrono::nanoseconds period,
                                      const std::vector<std::chrono::nanoseconds>& frames) {
    MissedStrikes as_timed(period);
    std::vector<FrameSchedule> schedules(frames.begin(), frames.end());
    std::vector<MissedStrikes> framed(frames.size(), MissedStrikes(period));
    std::vector<KeyEvent> due;
    // Hands what frame schedule i releases up to `until` to its own miss counter, reusing `due`
    // between calls.
    auto send_due = [&](std::size_t i, std::chrono::nanoseconds until) {
        due.clear();
        schedules[i].take_due(until, due);
        for (const KeyEvent& event : due) {
            framed[i].add(event);
        }
    };
    write_down_play(file, plan, fitting, std::nullopt, {}, [&](const KeyEvent& event) {
        as_timed.add(event);
        // Each schedule first gives out what falls due by this event's time and only then queues
        // the event, so its counter receives events in due order.
        for (std::size_t i = 0; i < schedules.size(); ++i) {
            send_due(i, event.at);
            schedules[i].add(event);
        }
    });
    std::vector<StrikesSeen> seen{{as_timed.strikes(), as_timed.missed()}};
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        send_due(i, std::chrono::nanoseconds::max());
        // Strikes that a frame step loses count as misses, so every entry keeps the as-timed
        // total. With 1000 strikes as timed, and 990 framed with 12.5 missed, the entry reads 1000
        // and 22.5.
        const long long made_one = as_timed.strikes() - framed[i].strikes();
        seen.push_back({as_timed.strikes(), framed[i].missed() + static_cast<double>(made_one)});
    }
    return seen;
}

std::string key_sheet_line(const StrikeMoment& moment) {
    // 83456 ms gives "1:23.456". Minutes are not wrapped into hours.
    long long ms = std::chrono::round<std::chrono::milliseconds>(moment.at).count();
    char time[32];
    std::snprintf(time, sizeof time, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    std::string line = std::string(time) + " ";
    // Each letter gets a leading space, so the time and the first letter stand two spaces apart.
    for (char letter : moment.letters) {
        line += ' ';
        line += letter;
    }
    return line;
}

}  // namespace velmora
