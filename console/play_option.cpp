#include "play_option.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock_state_line.h"
#include "console_player.h"
#include "tune_hotkeys.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/timing/clock_moment.h"

namespace velmora {
namespace {

// The moment of the system clock at which local time shows `time_of_day` today; throws why it
// cannot be waited for.
SystemTime moment_to_wait_for(std::chrono::milliseconds time_of_day) {
    const SystemTime now = real_system_clock().now();
    std::optional<SystemTime> moment = moment_today(time_of_day, now);
    if (!moment) {
        throw std::runtime_error("无法换算成本地时间的开始时刻");
    }
    if (std::optional<std::string> refused = timed_start_refusal(*moment, now)) {
        throw std::runtime_error(*refused);
    }
    return *moment;
}

// Says how well the system keeps its clock, where it tells.
void print_clock_state() {
    if (std::optional<std::string> line = clock_state_line()) {
        print_line(*line);
    }
}

// The tunes that the tune hotkeys choose from: the first ten of midi/ as the menu lists them,
// none (after saying why) when the folder cannot be listed.
std::vector<std::string> hotkey_listing(MenuChoice& choice) {
    std::vector<std::string> listing;
    try {
        listing = list_midi_folder();
    } catch (const MidiFolderError& failure) {
        print_line(std::string("热键选曲不可用：") + failure.what());
    }
    choice.set_listed(std::min<std::size_t>(listing.size(), 10));
    return listing;
}

}  // namespace

int run_play(const std::string& path, std::chrono::nanoseconds start_at,
             std::optional<std::chrono::milliseconds> at_time_of_day) {
    try {
        std::optional<SystemTime> moment;
        if (at_time_of_day) {
            moment = moment_to_wait_for(*at_time_of_day);
            print_clock_state();
        }
        ConsolePlayer player;
        std::unique_ptr<HotkeyTunes> hotkeys = tune_hotkeys_in_force(player);
        std::vector<std::string> listing;
        if (hotkeys) {
            listing = hotkey_listing(hotkeys->choice);
        }
        player.play(path, start_at, moment);
        if (hotkeys) {
            play_chosen_tunes(player, hotkeys->choice, listing);
        }
    } catch (const std::exception& failure) {
        print_line(std::string("ERR:") + failure.what());
        return 1;
    }
    return 0;
}

}  // namespace velmora
