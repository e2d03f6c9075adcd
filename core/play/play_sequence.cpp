#include "velmora/core/play/play_sequence.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "play_keys.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/timing/due_time_waits.h"
#include "velmora/core/timing/timed_pass.h"

namespace velmora {
namespace {

constexpr std::string_view stopped_at_message = "停止演奏！";
constexpr std::string_view stopped_at_candidate = "停止演奏！！";
constexpr std::string_view paused_text = "暂停演奏";
constexpr std::string_view resumed_text = "继续演奏";

// After an end at once the player says nothing more.
void report_stop(EndRequest& end, const ThreadForm& form, std::string_view text) {
    end.unless_requested([&] {
        form.send_text(std::string(text));
        print_line(text);
    });
}

// A line of the play that the window shows as well: printed, and in the thread form sent.
void report_pause(EndRequest& end, const ThreadForm* form, std::string_view text) {
    end.unless_requested([&] {
        if (form) {
            form->send_text(std::string(text));
        }
        print_line(text);
    });
}

// Lets go of every key held, at once, as a pause begins.
void release_held_keys(EndRequest& end) {
    end.unless_requested([] {
        const std::set<std::uint16_t> held = pressed_key;
        for (std::uint16_t scan_code : held) {
            release_key(scan_code);
        }
    });
}

enum class MessageOutcome { played, stop_requested, end_requested };

// Presses or releases the keys that one note message reaches. Key events are sent only while
// no end at once has been requested.
MessageOutcome act_on_note(const DueMessage& due, const NoteReading& reading, EndRequest& end,
                           const ThreadForm* thread_form, PlayKeys& keys) {
    const MidiMessage& message = due.message;
    std::optional<int> note_number = reading.note_of(message);
    if (!note_number) {
        return MessageOutcome::played;
    }
    // A note-on with velocity 0 ends its note, as the MIDI standard has it; pressing again
    // would strike every such note twice on the instrument.
    bool press = message.type == MessageType::note_on && message.velocity() > 0;
    for (int candidate : get_note(*note_number)) {
        if (thread_form && !thread_form->play_flag.load()) {
            report_stop(end, *thread_form, stopped_at_candidate);
            return MessageOutcome::stop_requested;
        }
        auto mapped = note_map.find(candidate);
        if (mapped == note_map.end()) {
            continue;
        }
        std::uint16_t scan_code = vk.at(mapped->second);
        bool sent = press ? keys.strike(scan_code, due.at) : keys.release(scan_code, due.at);
        if (!sent) {
            return MessageOutcome::end_requested;
        }
    }
    return MessageOutcome::played;
}

// The frame step of a play: frame_ms, unless the play is a key sheet's without it.
std::optional<std::chrono::nanoseconds> frame_of_play(const DryRun* dry_run) {
    if (dry_run && !dry_run->frame_step) {
        return std::nullopt;
    }
    return frame_in_force();
}

}  // namespace

void play_sequence(const std::string& path, EndRequest& end, const ThreadForm* thread_form,
                   const DryRun* dry_run, const PlayOptions& options) {
    if (thread_form) {
        thread_form->play_flag.store(true);
    }
    MidiFile file = MidiFile::open(std::filesystem::u8path(path));
    if (!dry_run) {
        if (system_types::Outcome opened = open_key_input(); !opened.ok()) {
            throw std::runtime_error(opened.reason());
        }
        print_split_line();
    }
    const PlanSettings settings = plan_settings_in_force();
    const PlayPlan plan = plan_play(file, settings);
    if (!dry_run && settings.auto_transpose) {
        print_line("自动移调：" + signed_text(plan.auto_shift) + " 个半音");
    }
    build_note_map(plan.base_note);
    PlayClock& clock = dry_run ? dry_run->clock : steady_play_clock();
    if (!dry_run) {
        use_precise_timers_on_this_thread();
    }
    auto may_go_on = [&end, thread_form] {
        if (thread_form && !thread_form->play_flag.load()) {
            report_stop(end, *thread_form, stopped_at_message);
            return false;
        }
        return true;
    };
    PlayKeys keys(end, frame_of_play(dry_run), may_go_on);
    auto on_message = [&end, &plan, thread_form, &keys, &may_go_on](const DueMessage& due) {
        if (!may_go_on()) {
            return false;
        }
        const MidiMessage& message = due.message;
        if ((message.type != MessageType::note_on && message.type != MessageType::note_off) ||
            !plan.reading.takes_track(due.track)) {
            return true;
        }
        // A candidate's stop ends nothing yet: the next message's check ends the play.
        return act_on_note(due, plan.reading, end, thread_form, keys) !=
               MessageOutcome::end_requested;
    };

    PassOptions pass;
    pass.seconds_scale = plan.seconds_scale;
    pass.start_at = options.start_at;
    pass.lead_in = lead_in_wait;
    pass.pause = options.pause;
    pass.wakeups = &keys;
    pass.on_pause = [&end, thread_form, &keys] {
        // Key events that the frame step put off are not sent once the keys are let go of.
        release_held_keys(end);
        keys.drop_pending();
        report_pause(end, thread_form, paused_text);
    };
    pass.on_resume = [&end, thread_form] { report_pause(end, thread_form, resumed_text); };
    std::chrono::nanoseconds length{};
    auto report_progress = [&](std::chrono::nanoseconds played) {
        end.unless_requested([&] { options.progress({std::min(played, length), length}); });
    };
    if (options.progress) {
        length = tune_length(file, plan.seconds_scale);
        pass.on_progress = report_progress;
    }
    for (int round = 1; options.rounds == 0 || round <= options.rounds; ++round) {
        // Each round's moments count from the tune's tick 0 again.
        keys.drop_pending();
        if (timed_pass(file, end, on_message, clock, pass) != PassEnd::finished) {
            return;
        }
        if (options.progress) {
            report_progress(length);
        }
    }
}

}  // namespace velmora
