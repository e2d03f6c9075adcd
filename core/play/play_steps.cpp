/*
 * Sends a note's key events slice by slice and lets go of every held key, doing each send inside
 * StopRequest::unless_requested so that an end at once keeps further events from going out.
 * send_note_keys walks the slice ends of a NoteKeys, asks the caller's `may_go_on` before each
 * slice and hands the slice to the local range sender.
 */
#include "play_steps.h"

#include <set>

namespace velmora {
namespace {

// The range [from, to) goes out under a single unless_requested call, and that call's result is
// this function's result.
bool send_key_events(StopRequest& end, std::vector<KeyEvent>::const_iterator from,
                     std::vector<KeyEvent>::const_iterator to) {
    return end.unless_requested([&] {
        for (auto event = from; event != to; ++event) {
            if (event->down) {
                press_key(event->scan_code);
            } else {
                release_key(event->scan_code);
            }
        }
    });
}

}  // namespace

void report_play_text(StopRequest& end, PlayReport& report, std::string_view text) {
    end.unless_requested([&] { report.play_text(text); });
}

bool still_running(StopRequest& end, PlayReport& report, std::string_view stop_text) {
    if (end.graceful_stop_requested()) {
        report_play_text(end, report, stop_text);
        return false;
    }
    return true;
}

bool send_key_events(StopRequest& end, const std::vector<KeyEvent>& events) {
    return send_key_events(end, events.begin(), events.end());
}

NoteStep send_note_keys(StopRequest& end, const NoteKeys& keys,
                        const std::function<bool()>& may_go_on) {
    auto from = keys.events.begin();
    // Each candidate end is an index into `events` that closes a slice begun where the last one
    // ended; ends {2, 5} send events 0–1, then 2–4. Events past the last end are never sent.
    for (std::size_t candidate_end : keys.candidate_ends) {
        if (!may_go_on()) {
            return NoteStep::stopped;
        }
        const auto to = keys.events.begin() + static_cast<std::ptrdiff_t>(candidate_end);
        // Two equal ends in a row make an empty slice, which is skipped without a send.
        if (from != to && !send_key_events(end, from, to)) {
            return NoteStep::ended;
        }
        from = to;
    }
    return NoteStep::played;
}

void release_held_keys() {
    // The loop walks a copy, so it does not rely on pressed_key staying unchanged while the keys
    // are released.
    const std::set<std::uint16_t> held = pressed_key;
    for (std::uint16_t scan_code : held) {
        release_key(scan_code);
    }
}

}  // namespace velmora
