/*
 * Turns a MIDI file into a written key sheet by playing it dry. A key sink installed for the play
 * catches the inputs that play_sequence sends. It stamps each key-down with the jumping play clock
 * and groups letters struck at the same instant into one StrikeMoment. key_sheet_line then prints
 * each moment as minutes, seconds and milliseconds followed by its letters.
 */
#include "key_sheet.h"

#include <cstdio>

#include "end_request.h"
#include "instrument.h"
#include "key_output.h"
#include "play_sequence.h"

namespace velmora {
namespace {

// Reverse lookup through vk; a scan code with no letter shows as '?'.
char letter_of(std::uint16_t scan_code) {
    for (const auto& [letter, code] : vk) {
        if (code == scan_code) {
            return letter;
        }
    }
    return '?';
}

// Removes the sheet's sink however the play ends.
struct SinkInstalled {
    explicit SinkInstalled(platform::KeySink sink) { set_key_sink(std::move(sink)); }
    ~SinkInstalled() { set_key_sink({}); }
    SinkInstalled(const SinkInstalled&) = delete;
    SinkInstalled& operator=(const SinkInstalled&) = delete;
};

}  // namespace

std::vector<StrikeMoment> key_sheet(const std::string& path, std::chrono::nanoseconds start_at) {
    JumpingPlayClock clock;
    std::vector<StrikeMoment> sheet;
    auto write_down = [&clock, &sheet, start_at](std::uint32_t count, const platform::Input* inputs,
                                                 int /*size*/) {
        // On a clock that starts at its epoch, the start point falls due when the lead-in ends.
        auto at = clock.now().time_since_epoch() - lead_in_wait + start_at;
        for (std::uint32_t i = 0; i < count; ++i) {
            const platform::Input& input = inputs[i];
            if (input.type != platform::INPUT_KEYBOARD ||
                (input.ii.ki.dwFlags & platform::KEYEVENTF_KEYUP) != 0) {
                continue;
            }
            // Key-downs at the same clock time, in this call or the one before, join one entry, so
            // a chord is written as one moment.
            if (sheet.empty() || sheet.back().at != at) {
                sheet.push_back({std::chrono::duration_cast<std::chrono::nanoseconds>(at), ""});
            }
            sheet.back().letters += letter_of(input.ii.ki.wScan);
        }
        return count;
    };
    SinkInstalled installed(write_down);
    // The request is never made, so nothing ends the dry run before the file's end.
    EndRequest never_ended;
    DryRun dry_run{clock};
    PlayOptions options;
    options.start_at = start_at;
    play_sequence(path, never_ended, nullptr, &dry_run, options);
    return sheet;
}

std::string key_sheet_line(const StrikeMoment& moment) {
    long long ms = std::chrono::round<std::chrono::milliseconds>(moment.at).count();
    char time[32];
    // For example, 83456 ms gives 1:23.456; minutes are not wrapped into hours.
    std::snprintf(time, sizeof time, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
    std::string line = std::string(time) + " ";
    for (char letter : moment.letters) {
        line += ' ';
        line += letter;
    }
    return line;
}

}  // namespace velmora
