// The key events of a play, made from its notes one at a time as the play comes to them: what
// a play in real time sends, the key sheet writes down and the fit report counts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_frames.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/core/timing/timed_pass.h"

namespace velmora {

// The frame step that `record` asks for: frame_ms, or nothing when it is not set.
std::optional<std::chrono::nanoseconds> frame_from(const ConfigureRecord& record);

// The key events of one note, candidate by candidate as fit_note gives them; a candidate that
// the keys lack, or whose events the frame step puts off, has none.
struct NoteKeys {
    std::vector<KeyEvent> events;             // every candidate's, in order
    std::vector<std::size_t> candidate_ends;  // where each candidate's events end in `events`
};

// The key events of one play: each note's candidates that the keys of the base octave hold,
// a strike let go first when its key is held, through the frame step when there is one, which
// may put events off to a later moment. Moments count from the tune's tick 0, as the timed
// pass counts them.
class KeyPlan {
public:
    using Moment = StopRequest::Clock::duration;

    // `plan` (kept by reference) says which notes are read and the base octave; `held` which
    // keys are down as the play begins. `frame`: nothing makes every event at its note's
    // moment.
    KeyPlan(const PlayPlan& plan, const FitSettings& fitting,
            std::optional<std::chrono::nanoseconds> frame, const std::set<std::uint16_t>& held);

    // The key events of `message` at `at`; null when it strikes no key: it is no note message
    // or its channel is not read. Valid until the next call.
    const NoteKeys* keys_of(const MidiMessage& message, Moment at);
    // The same for a message that a file's pass hands over, whose track must be read too.
    const NoteKeys* keys_of(const DueMessage& due);

    // The moment of the first event that the frame step put off and has not given yet.
    std::optional<Moment> next_put_off() const;
    // The events put off to `at` or before, in order; valid until the next call.
    const std::vector<KeyEvent>& put_off_until(Moment at);

    // Forgets the events put off and goes on with `held` down, as a new round does, or a
    // pause that let every key go.
    void start_over(const std::set<std::uint16_t>& held);

    // The plan that the key events are made from.
    const PlayPlan& play_plan() const { return plan_; }

private:
    // Appends the events of striking (or letting go of) `scan_code` at `at`.
    void strike(std::uint16_t scan_code, std::chrono::nanoseconds at);
    void let_go(std::uint16_t scan_code, std::chrono::nanoseconds at);

    const PlayPlan& plan_;
    const FitSettings fitting_;
    const std::map<int, char> keys_;  // note_map of the plan's base octave
    const std::optional<std::chrono::nanoseconds> frame_;
    std::optional<FrameSchedule> frames_;  // with frame_
    std::set<std::uint16_t> held_;         // without frame_
    NoteKeys note_;
    std::vector<KeyEvent> put_off_;
};

// Gives every key event of a play of `file` under `plan` from `start_at` on (at the play's
// speed, from the tune's tick 0) to `take`, in the order and at the moments at which a play in
// real time sends them, at once: the timed pass on a clock that jumps from moment to moment.
void for_each_key_event(const MidiFile& file, KeyPlan& plan, std::chrono::nanoseconds start_at,
                        const std::function<void(const KeyEvent&)>& take);

}  // namespace velmora
