#include "velmora/core/report/key_sheet.h"

#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/play/play_sequence.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {
namespace {

char letter_of(std::uint16_t scan_code) {
    for (const auto& [letter, code] : vk) {
        if (code == scan_code) {
            return letter;
        }
    }
    return '?';
}

// The sheet's key output: hands each key event to `write_down`, timed from the tune's tick 0,
// in place of the key output before it, which it hands back however the play ends.
template <typename WriteDown>
class WrittenDownKeys final : public KeyOutput {
public:
    WrittenDownKeys(const PlayClock& clock, std::chrono::nanoseconds start_at,
                    WriteDown& write_down)
        : clock_(clock),
          start_at_(start_at),
          write_down_(write_down),
          output_before_(set_key_output(this)) {}
    ~WrittenDownKeys() override { set_key_output(output_before_); }
    WrittenDownKeys(const WrittenDownKeys&) = delete;
    WrittenDownKeys& operator=(const WrittenDownKeys&) = delete;

    system_types::Outcome open() override { return {}; }
    std::uint32_t send(std::uint32_t count, const system_types::Input* inputs,
                       int /*size*/) override {
        // On a clock that starts at its epoch, the start point falls due when the lead-in ends.
        auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      clock_.now().time_since_epoch() - lead_in_wait) +
                  start_at_;
        for (std::uint32_t i = 0; i < count; ++i) {
            const system_types::Input& input = inputs[i];
            if (input.type == system_types::INPUT_KEYBOARD) {
                bool down = (input.ii.ki.dwFlags & system_types::KEYEVENTF_KEYUP) == 0;
                write_down_(KeyEvent{at, input.ii.ki.wScan, down});
            }
        }
        return count;
    }

private:
    const PlayClock& clock_;
    std::chrono::nanoseconds start_at_;
    WriteDown& write_down_;
    KeyOutput* output_before_;
};

// A sheet's play is never paused or stopped, and its shift is not the sheet's business.
class SheetReport final : public PlayReport {
public:
    void shift_chosen(int /*semitones*/) override {}
    void play_text(std::string_view /*text*/) override {}
    void progress(const PlayProgress& /*progress*/) override {}
};

// The keys held and the note map of the process, as a play written down finds them, put back
// when it ends: in a program that plays for real as well, the next play must find the keys as
// the last real play left them.
class KeysStateKept {
public:
    KeysStateKept() : held_(pressed_key), map_(note_map) {}
    ~KeysStateKept() {
        pressed_key = held_;
        note_map = map_;
    }
    KeysStateKept(const KeysStateKept&) = delete;
    KeysStateKept& operator=(const KeysStateKept&) = delete;

private:
    std::set<std::uint16_t> held_;
    std::map<int, char> map_;
};

// Plays the file at `path` dry from `start_at` on and hands each key event to `write_down` as it
// is sent, timed from the tune's tick 0.
template <typename WriteDown>
void play_dry(const std::string& path, bool frame_step, std::chrono::nanoseconds start_at,
              WriteDown write_down) {
    KeysStateKept keys_state;
    JumpingPlayClock clock;
    WrittenDownKeys<WriteDown> written_down(clock, start_at, write_down);
    StopRequest never_ended;
    SheetReport report;
    PlayOptions options;
    options.start_at = start_at;
    play_sequence(path, never_ended, WrittenDownPlay{clock, report, frame_step}, options);
}

}  // namespace

std::vector<StrikeMoment> key_sheet(const std::string& path, std::chrono::nanoseconds start_at) {
    std::vector<StrikeMoment> sheet;
    play_dry(path, true, start_at, [&sheet](const KeyEvent& event) {
        if (!event.down) {
            return;
        }
        if (sheet.empty() || sheet.back().at != event.at) {
            sheet.push_back({event.at, ""});
        }
        sheet.back().letters += letter_of(event.scan_code);
    });
    return sheet;
}

std::vector<StrikesSeen> strikes_seen(const std::string& path, std::chrono::nanoseconds period,
                                      const std::vector<std::chrono::nanoseconds>& frames) {
    MissedStrikes as_timed(period);
    std::vector<FrameSchedule> schedules(frames.begin(), frames.end());
    std::vector<MissedStrikes> framed(frames.size(), MissedStrikes(period));
    std::vector<KeyEvent> due;
    auto send_due = [&](std::size_t i, std::chrono::nanoseconds until) {
        due.clear();
        schedules[i].take_due(until, due);
        for (const KeyEvent& event : due) {
            framed[i].add(event);
        }
    };
    play_dry(path, false, {}, [&](const KeyEvent& event) {
        as_timed.add(event);
        for (std::size_t i = 0; i < schedules.size(); ++i) {
            send_due(i, event.at);
            schedules[i].add(event);
        }
    });
    std::vector<StrikesSeen> seen{{as_timed.strikes(), as_timed.missed()}};
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        send_due(i, std::chrono::nanoseconds::max());
        const long long made_one = as_timed.strikes() - framed[i].strikes();
        seen.push_back({as_timed.strikes(), framed[i].missed() + static_cast<double>(made_one)});
    }
    return seen;
}

std::string key_sheet_line(const StrikeMoment& moment) {
    long long ms = std::chrono::round<std::chrono::milliseconds>(moment.at).count();
    char time[32];
    std::snprintf(time, sizeof time, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    std::string line = std::string(time) + " ";
    for (char letter : moment.letters) {
        line += ' ';
        line += letter;
    }
    return line;
}

}  // namespace velmora
