#include "velmora/core/play/live_play.h"

#include <optional>

#include "live_holds.h"
#include "play_steps.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_plan.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/due_time_waits.h"

namespace velmora {
namespace {

// The base octave when lowest_pitch_name leaves the choice to the tune, which live play has
// not got: the lowest row starts at middle C.
constexpr int live_default_base_note = 4;

constexpr std::uint8_t note_off_status = 0x80;
constexpr std::uint8_t note_on_status = 0x90;

// The note message that a live message carries.
MidiMessage note_message(const LiveMessage& message) {
    MidiMessage note;
    std::uint8_t kind = message.bytes[0] & 0xF0;
    note.type = kind == note_on_status ? MessageType::note_on : MessageType::note_off;
    note.channel = message.bytes[0] & 0x0F;
    note.data1 = message.bytes[1];
    note.data2 = message.bytes[2];
    return note;
}

// Strikes or releases the keys of one message at `at` from the start of live play, unless
// `holds` hold it back; false once an end at once has been requested.
bool act_on_live_note(const LiveMessage& message, KeyPlan& keys, LiveHolds& holds, StopRequest& end,
                      StopRequest::Clock::duration at) {
    const MidiMessage note = note_message(message);
    const bool key_down = note.type == MessageType::note_on && note.velocity() > 0;
    if (!holds.may_strike(key_down, keys)) {
        return true;
    }
    const NoteKeys* note_keys = keys.keys_of(note, at);
    const bool went_on = note_keys == nullptr ||
                         send_note_keys(end, *note_keys, [] { return true; }) != NoteStep::ended;
    holds.let_focus_move();
    return went_on;
}

}  // namespace

void LiveInbox::deliver(const std::uint8_t* bytes, std::size_t size,
                        std::chrono::steady_clock::time_point arrived) {
    if (size != 3) {
        return;
    }
    std::uint8_t kind = bytes[0] & 0xF0;
    if (kind != note_on_status && kind != note_off_status) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        queued_.push_back({LiveMessage{{bytes[0], bytes[1], bytes[2]}, arrived}});
    }
    woken_.notify_one();
}

void LiveInbox::report_loss() {
    {
        std::lock_guard lock(mutex_);
        lost_ = true;
    }
    woken_.notify_one();
}

void LiveInbox::nudge() {
    {
        std::lock_guard lock(mutex_);
        queued_.push_back({LiveMessage{}, true});
    }
    woken_.notify_one();
}

void LiveInbox::interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    woken_.notify_one();
}

LiveInbox::Next LiveInbox::wait(LiveMessage& message,
                                std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    auto ready = [this] { return interrupted_ || lost_ || !queued_.empty(); };
    if (!deadline) {
        woken_.wait(lock, ready);
    } else if (!woken_.wait_until(lock, *deadline, ready)) {
        return Next::due;
    }
    if (interrupted_) {
        return Next::interrupted;
    }
    if (!queued_.empty()) {
        const Queued next = queued_.front();
        queued_.pop_front();
        if (next.nudge) {
            return Next::nudged;
        }
        message = next.message;
        return Next::message;
    }
    return Next::lost;
}

int live_base_note() {
    int fixed = configure_value("lowest_pitch_name");
    return fixed == -1 ? live_default_base_note : fixed;
}

LiveOptions live_options_in_force() {
    LiveOptions options;
    options.focus_guard = configure_value("focus_guard") == 1;
    return options;
}

LiveEnd live_play(LiveInbox& inbox, StopRequest& end, PlayReport& report,
                  const LiveOptions& options) {
    end.withdraw_graceful_stop();
    PlayPlan plan;
    plan.reading.shift = configure_value("transpose");
    plan.reading.percussion = configure_value("play_percussion") != 0;
    plan.base_note = live_base_note();
    build_note_map(plan.base_note);
    // A note must not wait for a build or a browser to give up the processor: this thread
    // sleeps until a note comes and then takes a few microseconds.
    run_this_thread_ahead_of_ordinary_work();

    end.set_on_request([&inbox] { inbox.interrupt(); });
    if (end.requested()) {
        inbox.interrupt();
    }
    // A frame-reading game misses quick live strikes as it does a file's. Without frame_ms
    // every key event goes out at once and nothing is ever put off.
    // The stop is looked at below before each message and each put-off event alike.
    KeyPlan keys(plan, fit_settings_in_force(), frame_from(configure), pressed_key);
    LiveHolds holds(inbox, end, report, options);
    const StopRequest::Clock::time_point started = StopRequest::Clock::now();
    LiveEnd how = LiveEnd::ended;
    for (LiveMessage message;;) {
        std::optional<KeyPlan::Moment> put_off = keys.next_put_off();
        LiveInbox::Next next =
            put_off ? inbox.wait(message, started + *put_off) : inbox.wait(message);
        if (next == LiveInbox::Next::lost) {
            how = LiveEnd::input_lost;
            break;
        }
        if (next == LiveInbox::Next::interrupted) {
            break;
        }
        if (!still_running(end, report, stopped_text)) {
            how = LiveEnd::stopped;
            break;
        }
        if (next == LiveInbox::Next::nudged) {
            holds.look(keys);
            continue;
        }
        if (next == LiveInbox::Next::due) {
            if (!send_key_events(end, keys.put_off_until(StopRequest::Clock::now() - started))) {
                break;
            }
            continue;
        }
        if (!act_on_live_note(message, keys, holds, end, StopRequest::Clock::now() - started)) {
            break;
        }
    }
    end.set_on_request({});
    release_held_keys();
    return how;
}

}  // namespace velmora
