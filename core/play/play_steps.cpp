#include "play_steps.h"

#include <set>
#include <string>

#include "velmora/core/text/console_text.h"

namespace velmora {

void report_play_text(StopRequest& end, const PlayerThreadLink* form, std::string_view text) {
    end.unless_requested([&] {
        if (form) {
            form->send_text(std::string(text));
        }
        print_line(text);
    });
}

bool still_running(StopRequest& end, const PlayerThreadLink* form, std::string_view stop_text) {
    if (end.graceful_stop_requested()) {
        report_play_text(end, form, stop_text);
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
