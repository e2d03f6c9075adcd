/*
 * Turns note messages into timed key events. A KeyPlan maps each note through fit_note and the
 * note map to scan codes. It then either emits presses and releases at once, tracking held keys in
 * held_, or hands them to a FrameSchedule that may put some off, which next_put_off and
 * put_off_until later give back. start_over resets the plan's view of held keys from a given set.
 * for_each_key_event runs a whole file through timed_pass with a jumping clock, passing every
 * immediate and deferred event to one callback.
 */
#include "velmora/core/play/key_plan.h"

#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/play_clock.h"

namespace velmora {

using std::chrono::nanoseconds;

// An unset frame_ms means no frame step; for example, 16 gives a 16 ms step.
std::optional<nanoseconds> frame_from(const ConfigureRecord& record) {
    std::optional<std::int32_t> frame_ms = record.number("frame_ms");
    if (!frame_ms) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*frame_ms);
}

KeyPlan::KeyPlan(const PlayPlan& plan, const FitSettings& fitting, std::optional<nanoseconds> frame,
                 const std::set<std::uint16_t>& held)
    : plan_(plan), fitting_(fitting), keys_(note_map_for(plan.base_note)), frame_(frame) {
    // Seeds either the frame step or held_, depending on whether a frame was given.
    start_over(held);
}

void KeyPlan::start_over(const std::set<std::uint16_t>& held) {
    if (frame_) {
        // emplace destroys any earlier FrameSchedule, so every event it still had put off is
        // dropped.
        frames_.emplace(*frame_);
        for (std::uint16_t scan_code : held) {
            frames_->assume_held(scan_code);
        }
    } else {
        // Without frames, held_ is replaced wholesale by the given set.
        held_ = held;
    }
}

const NoteKeys* KeyPlan::keys_of(const MidiMessage& message, Moment moment) {
    if (message.type != MessageType::note_on && message.type != MessageType::note_off) {
        return nullptr;
    }
    // note_of applies the plan's channel choice and shift; a message without a number plays
    // nothing.
    std::optional<int> note_number = plan_.reading.note_of(message);
    if (!note_number) {
        return nullptr;
    }
    // A note-on with velocity 0 ends its note, as the MIDI standard has it; pressing again
    // would strike every such note twice on the instrument.
    const bool press = message.type == MessageType::note_on && message.velocity() > 0;
    const nanoseconds at = std::chrono::duration_cast<nanoseconds>(moment);
    // note_ is reused on every call, so the returned pointer's contents hold only until the next
    // keys_of.
    note_.events.clear();
    note_.candidate_ends.clear();
    // Every candidate gets an end index in candidate_ends, even one with no key. For example,
    // mapped A pressed and then unmapped B give events [press A] and ends {1, 1}.
    for (int candidate : fit_note(*note_number, keys_, fitting_)) {
        if (auto mapped = keys_.find(candidate); mapped != keys_.end()) {
            const std::uint16_t scan_code = vk.at(mapped->second);
            if (press) {
                strike(scan_code, at);
            } else {
                let_go(scan_code, at);
            }
            if (frames_) {
                // Events due by `at` join this note's list after each candidate; those the step
                // put later stay queued for put_off_until.
                frames_->take_due(at, note_.events);
            }
        }
        note_.candidate_ends.push_back(note_.events.size());
    }
    return &note_;
}

const NoteKeys* KeyPlan::keys_of(const DueMessage& due) {
    if (!plan_.reading.takes_track(due.track)) {
        return nullptr;
    }
    return keys_of(due.message, due.at);
}

// Striking a held key gives a release and then a press, both at `at`. For example, with key 30
// held the events are release 30, press 30.
void KeyPlan::strike(std::uint16_t scan_code, nanoseconds at) {
    if (frames_) {
        if (frames_->held(scan_code)) {
            frames_->add({at, scan_code, false});
        }
        frames_->add({at, scan_code, true});
        return;
    }
    // erase returns nonzero only when the key was held, which is exactly when the release is
    // needed.
    if (held_.erase(scan_code) != 0) {
        note_.events.push_back({at, scan_code, false});
    }
    held_.insert(scan_code);
    note_.events.push_back({at, scan_code, true});
}

// A release is emitted even for a key not held; without frames, held_ simply forgets the key.
void KeyPlan::let_go(std::uint16_t scan_code, nanoseconds at) {
    if (frames_) {
        frames_->add({at, scan_code, false});
        return;
    }
    held_.erase(scan_code);
    note_.events.push_back({at, scan_code, false});
}

std::optional<KeyPlan::Moment> KeyPlan::next_put_off() const {
    // Without frames nothing is ever put off, so there is no next moment.
    std::optional<nanoseconds> next = frames_ ? frames_->next_due() : std::nullopt;
    if (!next) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<Moment>(*next);
}

const std::vector<KeyEvent>& KeyPlan::put_off_until(Moment at) {
    // put_off_ is reused, so the returned vector holds only until the next call.
    put_off_.clear();
    if (frames_) {
        frames_->take_due(std::chrono::duration_cast<nanoseconds>(at), put_off_);
    }
    return put_off_;
}

namespace {

// The moments that the frame step put off, woken for between the messages: each one's events
// handed on as it comes.
class PutOffMoments final : public WakeupsBetweenMessages {
public:
    // Holds only references, so `plan` and `take` must outlive it; for_each_key_event keeps it
    // inside its own call.
    PutOffMoments(KeyPlan& plan, const std::function<void(const KeyEvent&)>& take)
        : plan_(plan), take_(take) {}

    std::optional<StopRequest::Clock::duration> next_wakeup() const override {
        return plan_.next_put_off();
    }
    bool wake(StopRequest::Clock::duration at) override {
        for (const KeyEvent& event : plan_.put_off_until(at)) {
            take_(event);
        }
        // Always true, so the pass never ends at a put-off moment.
        return true;
    }

private:
    KeyPlan& plan_;
    const std::function<void(const KeyEvent&)>& take_;
};

}  // namespace

// The StopRequest is never requested, so every message is visited and its events go to `take` in
// order, interleaved with the deferred frame events through put_off.
void for_each_key_event(const MidiFile& file, KeyPlan& plan, nanoseconds start_at,
                        const std::function<void(const KeyEvent&)>& take) {
    PutOffMoments put_off(plan, take);
    PassOptions pass;
    pass.seconds_scale = plan.play_plan().seconds_scale;
    pass.start_at = start_at;
    pass.wakeups = &put_off;
    JumpingPlayClock clock;
    StopRequest never_ended;
    timed_pass(
        file, never_ended,
        [&](const DueMessage& due) {
            if (const NoteKeys* keys = plan.keys_of(due)) {
                for (const KeyEvent& event : keys->events) {
                    take(event);
                }
            }
            // Gives true after every message, keyed or not, so the pass goes on.
            return true;
        },
        clock, pass);
}

}  // namespace velmora
