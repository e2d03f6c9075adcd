#include "play_option.h"

#include <exception>

#include "console_player.h"
#include "velmora/core/text/console_text.h"

namespace velmora {

int run_play(const std::string& path, std::chrono::nanoseconds start_at) {
    try {
        ConsolePlayer player;
        player.play(path, start_at);
    } catch (const std::exception& failure) {
        print_line(std::string("ERR:") + failure.what());
        return 1;
    }
    return 0;
}

}  // namespace velmora
