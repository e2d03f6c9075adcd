/*
 * Sends a play's key presses and releases either at once or through a FrameSchedule that may defer
 * some. It also serves the timed pass as the source of wakeups for the deferred events. strike and
 * release queue events in the schedule and then send whatever is due. wake sends what came due
 * between messages, after asking may_go_on. The schedule's held keys come from pressed_key at
 * construction and again in drop_pending.
 */
#include "play_keys.h"

#include <utility>

#include "velmora/core/play/instrument.h"
#include "velmora/core/settings/settings.h"

namespace velmora {

using std::chrono::nanoseconds;

// An unset frame_ms gives no frame step, so every key event goes out at once.
std::optional<nanoseconds> frame_from(const ConfigureRecord& record) {
    std::optional<std::int32_t> frame_ms = record.number("frame_ms");
    if (!frame_ms) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*frame_ms);
}

PlayKeys::PlayKeys(StopRequest& end, std::optional<nanoseconds> frame,
                   std::function<bool()> may_go_on)
    : end_(end), frame_(frame), may_go_on_(std::move(may_go_on)) {
    start_frames();
}

void PlayKeys::start_frames() {
    if (frame_) {
        frames_.emplace(*frame_);
        for (std::uint16_t scan_code : pressed_key) {
            // Keys already down count as held, so the first strike of one releases it before
            // pressing.
            frames_->assume_held(scan_code);
        }
    }
}

void PlayKeys::drop_pending() {
    // Rebuilding the schedule is what discards the queued events.
    start_frames();
}

bool PlayKeys::strike(std::uint16_t scan_code, StopRequest::Clock::duration at) {
    if (!frames_) {
        // The result of unless_requested is returned; a key already in pressed_key is released and
        // pressed again.
        return end_.unless_requested([&] {
            if (pressed_key.count(scan_code) != 0) {
                release_key(scan_code);
            }
            press_key(scan_code);
        });
    }
    const nanoseconds moment = std::chrono::duration_cast<nanoseconds>(at);
    if (frames_->held(scan_code)) {
        frames_->add({moment, scan_code, false});
    }
    frames_->add({moment, scan_code, true});
    return send_due(at);
}

bool PlayKeys::release(std::uint16_t scan_code, StopRequest::Clock::duration at) {
    if (!frames_) {
        return end_.unless_requested([&] { release_key(scan_code); });
    }
    frames_->add({std::chrono::duration_cast<nanoseconds>(at), scan_code, false});
    return send_due(at);
}

std::optional<StopRequest::Clock::duration> PlayKeys::next_wakeup() const {
    if (!frames_) {
        return std::nullopt;
    }
    std::optional<nanoseconds> next = frames_->next_due();
    if (!next) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<StopRequest::Clock::duration>(*next);
}

bool PlayKeys::wake(StopRequest::Clock::duration at) {
    // may_go_on is asked first; when it is false, nothing due is sent and the pass ends.
    return may_go_on_() && send_due(at);
}

bool PlayKeys::send_due(StopRequest::Clock::duration at) {
    // due_ is cleared and refilled on each call.
    due_.clear();
    frames_->take_due(std::chrono::duration_cast<nanoseconds>(at), due_);
    // Events leave the schedule before the stop check, so a requested end drops them unsent.
    return end_.unless_requested([this] {
        for (const KeyEvent& event : due_) {
            if (event.down) {
                press_key(event.scan_code);
            } else {
                release_key(event.scan_code);
            }
        }
    });
}

}  // namespace velmora
