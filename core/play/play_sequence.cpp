#include "velmora/core/play/play_sequence.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "play_steps.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/play/key_plan.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/tune_choices.h"
#include "velmora/core/timing/due_time_waits.h"
#include "velmora/core/timing/timed_pass.h"

namespace velmora {
namespace {

// Sets the striking thread up for a play: precise timers, and ahead of a game's work where the
// system allows it. Gives what keeps it ahead until the play's end.
std::shared_ptr<void> ready_striking_thread() {
    use_precise_timers_on_this_thread();
    return keep_this_thread_ahead_of_ordinary_work();
}

// Opens the key input for a play on the system's keyboard; throws what failed.
void open_key_input_for_play() {
    if (system_types::Outcome opened = open_key_input(); !opened.ok()) {
        throw std::runtime_error(opened.reason());
    }
}

// The rounds of a play whose note_map is built: its passes over the file, the key events of
// its notes as its key plan makes them, its pauses and its progress reports.
class FilePlay final : public WakeupsBetweenMessages {
public:
    FilePlay(const MidiFile& file, const PlayPlan& plan, const FitSettings& fitting,
             std::optional<std::chrono::nanoseconds> frame, StopRequest& end,
             const KeyboardPlay& play, const PlayOptions& options)
        : file_(file),
          end_(end),
          report_(play.report),
          options_(options),
          clock_(play.clock),
          striking_thread_ahead_(ready_striking_thread()),
          keys_(plan, fitting, frame, pressed_key),
          length_(options.progress ? tune_length(file, plan.seconds_scale)
                                   : std::chrono::nanoseconds{}) {
        if (options.focus_guard) {
            focus_.emplace(end);
        }
    }
    // The pass's handlers point at this play.
    FilePlay(const FilePlay&) = delete;
    FilePlay& operator=(const FilePlay&) = delete;

    // Plays the rounds asked for, each from start_at (the first at the moment of a timed start),
    // until the last ends or the play stops.
    void play_rounds() {
        PassOptions pass = pass_options();
        if (options_.timed_start) {
            std::optional<TimedStartPoint> point =
                wait_for_timed_start(*options_.timed_start, options_.start_at, clock_, end_);
            if (!point) {
                return;
            }
            pass.start_at = point->start_at;
            pass.start_moment = point->at;
        }
        auto on_message = [this](const DueMessage& due) { return take_message(due); };
        for (int round = 1; options_.rounds == 0 || round <= options_.rounds; ++round) {
            round_ = round;
            end_.unless_requested([&] { report_.round_begun(round); });
            // Each round's moments count from the tune's tick 0 again.
            keys_.start_over(pressed_key);
            if (timed_pass(file_, end_, on_message, clock_, pass) != PassEnd::finished) {
                return;
            }
            pass.start_at = options_.start_at;
            pass.start_moment.reset();
            if (options_.progress) {
                tell_progress(length_);
            }
        }
    }

    // The moments that the frame step put off, woken for between the messages.
    std::optional<StopRequest::Clock::duration> next_wakeup() const override {
        return keys_.next_put_off();
    }
    bool wake(StopRequest::Clock::duration at) override {
        return may_go_on() && send_key_events(end_, keys_.put_off_until(at));
    }

private:
    PassOptions pass_options() {
        PassOptions pass;
        pass.seconds_scale = keys_.play_plan().seconds_scale;
        pass.start_at = options_.start_at;
        pass.lead_in = lead_in_wait;
        pass.pause = options_.pause;
        pass.wakeups = this;
        pass.on_pause = [this] { hold_keys(paused_text); };
        pass.on_resume = [this] { report_play_text(end_, report_, resumed_text); };
        if (options_.progress) {
            pass.on_progress = [this](std::chrono::nanoseconds played) { tell_progress(played); };
        }
        if (focus_) {
            pass.focus = &*focus_;
            pass.on_awaiting_game = [this] { hold_keys(awaiting_game_text); };
            pass.on_focus_away = [this] { hold_keys(focus_left_text); };
            pass.on_focus_back = [this] { report_play_text(end_, report_, focus_back_text); };
            pass.focus_keeps_time = options_.timed_start.has_value();
        }
        return pass;
    }

    // True until a graceful stop is requested; then "停止演奏！".
    bool may_go_on() { return still_running(end_, report_, stopped_text); }

    // Sends the key events of one message. Gives false to end the pass: at a stop, or at an
    // end at once between a note's keys. A stop between its keys leaves the rest unplayed; a
    // candidate's stop ends nothing yet: the next message's check ends the play.
    bool take_message(const DueMessage& due) {
        if (!may_go_on()) {
            return false;
        }
        const NoteKeys* keys = keys_.keys_of(due);
        return keys == nullptr ||
               send_note_keys(end_, *keys, [this] {
                   return still_running(end_, report_, stopped_between_keys_text);
               }) != NoteStep::ended;
    }

    // Lets go of every key held, forgets the key events that the frame step put off (they are
    // not sent once the keys are let go of) and says `text`.
    void hold_keys(std::string_view text) {
        end_.unless_requested(release_held_keys);
        keys_.start_over(pressed_key);
        report_play_text(end_, report_, text);
    }

    void tell_progress(std::chrono::nanoseconds played) {
        end_.unless_requested([&] {
            report_.progress({std::min(played, length_), length_, round_});
        });
    }

    const MidiFile& file_;
    StopRequest& end_;
    PlayReport& report_;
    const PlayOptions& options_;
    PlayClock& clock_;
    // A game in front keeps every core busy: the striking thread goes ahead of that work for
    // the play where the system allows it, and back to what it had at the play's end.
    const std::shared_ptr<void> striking_thread_ahead_;
    KeyPlan keys_;
    // The tune's length for the progress reports; 0 without them.
    const std::chrono::nanoseconds length_;
    // With focus_guard: the watch on the game's focus.
    std::optional<FocusGuard> focus_;
    int round_ = 1;
};

}  // namespace

PlayOptions play_options_in_force(const std::string& path) {
    const ConfigureRecord in_force = configure_for_file(path);
    PlayOptions options;
    options.rounds = configure_value(in_force, "repeat_count");
    options.progress = configure_value(in_force, "show_progress") == 1;
    options.focus_guard = configure_value(in_force, "focus_guard") == 1;
    return options;
}

void play_sequence(const std::string& path, StopRequest& end, const KeyboardPlay& play,
                   const PlayOptions& options) {
    end.withdraw_graceful_stop();
    const MidiFile file = MidiFile::open(std::filesystem::u8path(path));
    // The settings of this play, read once: configure with the tune's own choices in place.
    const ConfigureRecord in_force = configure_for_file(path);
    const PlanSettings settings = plan_settings_from(in_force);
    const PlayPlan plan = plan_play(file, settings);
    if (std::optional<std::string> refused =
            play_refusal_text(file, settings, plan, options.start_at)) {
        throw std::runtime_error(*refused);
    }
    open_key_input_for_play();
    print_split_line();
    if (settings.auto_transpose) {
        play.report.shift_chosen(plan.auto_shift);
    }
    build_note_map(plan.base_note);
    FilePlay(file, plan, settings.fitting, frame_from(in_force), end, play, options).play_rounds();
}

}  // namespace velmora
