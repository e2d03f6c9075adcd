#include "play_steps.h"

#include <set>

namespace velmora {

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

NoteStep act_on_note(int n, bool press, const FitSettings& fitting, PlayKeys& keys,
                     StopRequest::Clock::duration at, const std::function<bool()>& may_go_on) {
    for (int candidate : fit_note(n, note_map, fitting)) {
        if (!may_go_on()) {
            return NoteStep::stopped;
        }
        auto mapped = note_map.find(candidate);
        if (mapped == note_map.end()) {
            continue;
        }
        std::uint16_t scan_code = vk.at(mapped->second);
        if (!(press ? keys.strike(scan_code, at) : keys.release(scan_code, at))) {
            return NoteStep::ended;
        }
    }
    return NoteStep::played;
}

void release_held_keys() {
    const std::set<std::uint16_t> held = pressed_key;
    for (std::uint16_t scan_code : held) {
        release_key(scan_code);
    }
}

}  // namespace velmora
