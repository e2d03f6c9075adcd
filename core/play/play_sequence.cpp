#include "velmora/core/play/play_sequence.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "play_keys.h"
#include "play_steps.h"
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

constexpr std::string_view paused_text = "暂停演奏";
constexpr std::string_view resumed_text = "继续演奏";

// Presses or releases the keys that one note message reaches. Key events are sent only while
// no end at once has been requested; a stop between its keys leaves the rest unplayed.
NoteStep act_on_message(const DueMessage& due, const NoteReading& reading,
                        const FitSettings& fitting, EndRequest& end, const ThreadForm* thread_form,
                        PlayKeys& keys) {
    const MidiMessage& message = due.message;
    std::optional<int> note_number = reading.note_of(message);
    if (!note_number) {
        return NoteStep::played;
    }
    // A note-on with velocity 0 ends its note, as the MIDI standard has it; pressing again
    // would strike every such note twice on the instrument.
    bool press = message.type == MessageType::note_on && message.velocity() > 0;
    return act_on_note(*note_number, press, fitting, keys, due.at, [&end, thread_form] {
        return still_running(end, thread_form, stopped_between_keys_text);
    });
}

// The frame step of a play: frame_ms, unless the play is a key sheet's without it.
std::optional<std::chrono::nanoseconds> frame_of_play(const DryRun* dry_run) {
    if (dry_run && !dry_run->frame_step) {
        return std::nullopt;
    }
    return frame_in_force();
}

}  // namespace

PlayOptions play_options_in_force(std::function<void(const PlayProgress&)> progress) {
    PlayOptions options;
    options.rounds = configure_value("repeat_count");
    if (configure_value("show_progress") == 1) {
        options.progress = std::move(progress);
    }
    return options;
}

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
    // A game in front keeps every core busy: the striking thread goes ahead of that work for
    // the play where the system allows it, and back to what it had at the play's end.
    std::shared_ptr<void> ahead_of_ordinary_work;
    if (!dry_run) {
        use_precise_timers_on_this_thread();
        ahead_of_ordinary_work = keep_this_thread_ahead_of_ordinary_work();
    }
    auto may_go_on = [&end, thread_form] { return still_running(end, thread_form, stopped_text); };
    PlayKeys keys(end, frame_of_play(dry_run), may_go_on);
    auto on_message = [&end, &plan, &settings, thread_form, &keys,
                       &may_go_on](const DueMessage& due) {
        if (!may_go_on()) {
            return false;
        }
        const MidiMessage& message = due.message;
        if ((message.type != MessageType::note_on && message.type != MessageType::note_off) ||
            !plan.reading.takes_track(due.track)) {
            return true;
        }
        // A candidate's stop ends nothing yet: the next message's check ends the play.
        return act_on_message(due, plan.reading, settings.fitting, end, thread_form, keys) !=
               NoteStep::ended;
    };

    PassOptions pass;
    pass.seconds_scale = plan.seconds_scale;
    pass.start_at = options.start_at;
    pass.lead_in = lead_in_wait;
    pass.pause = options.pause;
    pass.wakeups = &keys;
    pass.on_pause = [&end, thread_form, &keys] {
        // Key events that the frame step put off are not sent once the keys are let go of.
        end.unless_requested(release_held_keys);
        keys.drop_pending();
        report_play_text(end, thread_form, paused_text);
    };
    pass.on_resume = [&end, thread_form] { report_play_text(end, thread_form, resumed_text); };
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
