// Strikes that a game reading its keyboard once a frame can see. Such a game sees a strike only
// when the key is down at one reading and was up at the reading before, so a key that is let go
// and struck again at once, or held for less than a frame, goes unseen. The frame step moves a
// play's key events just enough that every key stays down at least a frame and stays up at
// least a frame between two strikes; it is the same step for a real play and a key sheet.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// One key event of a play, at its moment from the start of the pass.
struct KeyEvent {
    std::chrono::nanoseconds at;
    std::uint16_t scan_code;
    bool down;

    bool operator==(const KeyEvent& other) const {
        return at == other.at && scan_code == other.scan_code && down == other.down;
    }
};

// The frame step over a play's key events, given one at a time in time order, as a play makes
// them; gives the events to send, each at its moment. For each key, with F the frame:
// - a key struck stays down at least F: a release that comes sooner waits until then;
// - a key is not struck again sooner than F after its release: a strike that comes sooner
//   waits until then, which is never more than F plus the hold of F before it;
// - a strike that would have to wait longer than that (the strike before it was itself put
//   off past it) becomes one with that strike: the key stays down, and the release of the later
//   strike ends it;
// - a release of a key that is not held is sent as it comes, unless the key's own release is
//   still to come.
// Every other event keeps its moment exactly, and events of one moment keep their order.
class FrameSchedule {
public:
    explicit FrameSchedule(std::chrono::nanoseconds frame);

    // One event of the play; no earlier than any event given before.
    void add(const KeyEvent& event);
    // `scan_code` is down before the first event, from a play before this one.
    void assume_held(std::uint16_t scan_code);
    // True while the play holds `scan_code` down (as the events given say, not as sent).
    bool held(std::uint16_t scan_code) const;

    // The moment of the first event still to send, or nothing.
    std::optional<std::chrono::nanoseconds> next_due() const;
    // Moves every event to send at or before `until` to the end of `out`, in order.
    void take_due(std::chrono::nanoseconds until, std::vector<KeyEvent>& out);

private:
    struct KeyState {
        bool held = false;  // by the events given
        bool down = false;  // by the events to send, once all are sent
        std::chrono::nanoseconds pressed_at{};
        std::optional<std::chrono::nanoseconds> released_at;
        std::uint64_t release_order = 0;  // of the release still to send, if any
    };
    using Order = std::pair<std::chrono::nanoseconds, std::uint64_t>;

    // Puts an event to send; gives its place in the order of events of one moment.
    std::uint64_t schedule(std::chrono::nanoseconds at, std::uint16_t scan_code, bool down);

    std::chrono::nanoseconds frame_;
    std::unordered_map<std::uint16_t, KeyState> keys_;
    std::map<Order, KeyEvent> to_send_;
    std::uint64_t added_ = 0;
};

// The frame step over a whole play's key events at once: the events that a play sends with
// the step, from those that it sends without.
std::vector<KeyEvent> frame_key_events(const std::vector<KeyEvent>& events,
                                       std::chrono::nanoseconds frame);

// How many strikes of a play a game that reads its keyboard once every `period` misses, on
// average over where its readings fall: a strike is seen when a reading finds its key down and
// the reading before found it up. Takes the events one at a time, in time order.
class MissedStrikes {
public:
    explicit MissedStrikes(std::chrono::nanoseconds period);

    void add(const KeyEvent& event);
    long long strikes() const { return strikes_; }
    // Keys still down are taken as held to the end.
    double missed() const;

private:
    using Span = std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>;
    struct KeyDown {
        bool down = false;
        std::chrono::nanoseconds pressed_at{};
        std::deque<Span> recent;  // its strikes that ended less than a period ago
    };
    double missed_of(KeyDown& key, std::optional<std::chrono::nanoseconds> released) const;

    std::chrono::nanoseconds period_;
    std::unordered_map<std::uint16_t, KeyDown> keys_;
    long long strikes_ = 0;
    double missed_ = 0;
};

// MissedStrikes over the whole of `events`.
double missed_strikes(const std::vector<KeyEvent>& events, std::chrono::nanoseconds period);

}  // namespace velmora
