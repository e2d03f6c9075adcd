#include "velmora/core/play/key_frames.h"

#include <algorithm>

namespace velmora {

using std::chrono::nanoseconds;

FrameSchedule::FrameSchedule(nanoseconds frame) : frame_(frame) {}

void FrameSchedule::add(const KeyEvent& event) {
    KeyState& key = keys_[event.scan_code];
    if (!event.down) {
        if (!key.held) {
            if (!key.released_at || *key.released_at <= event.at) {
                schedule(event.at, event.scan_code, false);
            }
            return;
        }
        key.held = false;
        key.down = false;
        key.released_at = std::max(event.at, key.pressed_at + frame_);
        key.release_order = schedule(*key.released_at, event.scan_code, false);
        return;
    }
    if (key.held) {
        add({event.at, event.scan_code, false});  // let go first, as a play does
    }
    key.held = true;
    // The strike before was put off past this one: its release is still to come, and the two
    // become one strike.
    if (key.released_at && key.pressed_at > event.at &&
        to_send_.erase({*key.released_at, key.release_order}) != 0) {
        key.down = true;
        key.released_at.reset();
        return;
    }
    const nanoseconds at =
        key.released_at ? std::max(event.at, *key.released_at + frame_) : event.at;
    schedule(at, event.scan_code, true);
    key.down = true;
    key.pressed_at = at;
}

void FrameSchedule::assume_held(std::uint16_t scan_code) {
    KeyState& key = keys_[scan_code];
    key.held = true;
    key.down = true;
    key.pressed_at = std::chrono::hours(-24);  // long enough ago that its release need not wait
}

bool FrameSchedule::held(std::uint16_t scan_code) const {
    auto found = keys_.find(scan_code);
    return found != keys_.end() && found->second.held;
}

std::optional<nanoseconds> FrameSchedule::next_due() const {
    if (to_send_.empty()) {
        return std::nullopt;
    }
    return to_send_.begin()->first.first;
}

void FrameSchedule::take_due(nanoseconds until, std::vector<KeyEvent>& out) {
    auto due = to_send_.begin();
    while (due != to_send_.end() && due->first.first <= until) {
        out.push_back(due->second);
        due = to_send_.erase(due);
    }
}

std::uint64_t FrameSchedule::schedule(nanoseconds at, std::uint16_t scan_code, bool down) {
    const std::uint64_t order = added_++;
    to_send_.emplace(Order{at, order}, KeyEvent{at, scan_code, down});
    return order;
}

std::vector<KeyEvent> frame_key_events(const std::vector<KeyEvent>& events, nanoseconds frame) {
    FrameSchedule schedule(frame);
    std::vector<KeyEvent> sent;
    sent.reserve(events.size());
    for (const KeyEvent& event : events) {
        // As a play sends them: what is due up to this moment, then this event's own.
        schedule.take_due(event.at, sent);
        schedule.add(event);
    }
    schedule.take_due(nanoseconds::max(), sent);
    return sent;
}

MissedStrikes::MissedStrikes(nanoseconds period) : period_(period) {}

void MissedStrikes::add(const KeyEvent& event) {
    KeyDown& key = keys_[event.scan_code];
    if (event.down && !key.down) {
        ++strikes_;
        key.down = true;
        key.pressed_at = event.at;
    } else if (!event.down && key.down) {
        missed_ += missed_of(key, event.at);
        key.down = false;
        key.recent.emplace_back(key.pressed_at, event.at);
    }
}

double MissedStrikes::missed() const {
    double missed = missed_;
    for (const auto& [scan_code, key] : keys_) {
        if (key.down) {
            KeyDown held = key;
            missed += missed_of(held, std::nullopt);
        }
    }
    return missed;
}

// Only the first reading within a strike held from p to r can see it, for the reading before
// any later one finds the key down already. That first reading falls in [p, e), e = min(r, p +
// period), and it sees the strike when the reading one period before it found the key up: the
// chance is the time the key was up within [p - period, e - period), over the period.
double MissedStrikes::missed_of(KeyDown& key, std::optional<nanoseconds> released) const {
    const nanoseconds from = key.pressed_at - period_;
    nanoseconds to = key.pressed_at;
    if (released) {
        to = std::min(to, *released - period_);
    }
    while (!key.recent.empty() && key.recent.front().second <= from) {
        key.recent.pop_front();
    }
    nanoseconds up = to - from;
    for (const auto& [pressed, let_go] : key.recent) {
        const nanoseconds overlap = std::min(let_go, to) - std::max(pressed, from);
        up -= std::max(overlap, nanoseconds{});
    }
    if (up <= nanoseconds{}) {
        return 1.0;
    }
    return 1.0 - static_cast<double>(up.count()) / static_cast<double>(period_.count());
}

double missed_strikes(const std::vector<KeyEvent>& events, nanoseconds period) {
    MissedStrikes count(period);
    for (const KeyEvent& event : events) {
        count.add(event);
    }
    return count.missed();
}

}  // namespace velmora
