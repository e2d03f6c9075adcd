#include "play_sequence.h"

#include <chrono>
#include <stdexcept>

#include "console_text.h"
#include "instrument.h"
#include "midi_file.h"
#include "play_keys.h"
#include "settings.h"
#include "timed_pass.h"
#include "tune_fit.h"
#include "velmora/platform/key_input.h"
#include "velmora/platform/precise_timing.h"

namespace velmora {
namespace {

constexpr std::string_view stopped_at_message = "停止演奏！";
constexpr std::string_view stopped_at_candidate = "停止演奏！！";

// After an end at once the player says nothing more.
void report_stop(EndRequest& end, const ThreadForm& form, std::string_view text) {
    end.unless_requested([&] {
        form.send_text(std::string(text));
        print_line(text);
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
    std::optional<std::int32_t> frame_ms = configure.number("frame_ms");
    if (!frame_ms || (dry_run && !dry_run->frame_step)) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*frame_ms);
}

std::string signed_text(int value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

}  // namespace

void play_sequence(const std::string& path, EndRequest& end, const ThreadForm* thread_form,
                   const DryRun* dry_run) {
    if (thread_form) {
        thread_form->play_flag.store(true);
    }
    MidiFile file = MidiFile::open(std::filesystem::u8path(path));
    if (!dry_run) {
        if (platform::Outcome opened = platform::open_key_input(); !opened.ok()) {
            throw std::runtime_error(opened.reason());
        }
        print_split_line();
    }
    const PlayPlan plan = plan_play(file.tracks());
    if (!dry_run && configure_value("auto_transpose") == 1) {
        print_line("自动移调：" + signed_text(plan.auto_shift) + " 个半音");
    }
    build_note_map(plan.base_note);
    PlayClock& clock = dry_run ? dry_run->clock : steady_play_clock();
    if (!dry_run) {
        platform::use_precise_timers_on_this_thread();
    }
    if (!clock.wait_until(end, clock.now() + lead_in_wait)) {
        return;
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
    timed_pass(file, end, on_message, clock, plan.seconds_scale, &keys);
}

}  // namespace velmora
