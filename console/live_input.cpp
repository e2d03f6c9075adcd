/*
 * Lists MIDI inputs and runs console live play from one of them. run_ports numbers each input from
 * 0, and that number is what run_live takes. run_live reads the settings, opens that input into an
 * inbox, and feeds the inbox to live_play with the pause chord of a ConsolePlayer.
 */
#include "live_input.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "console_player.h"
#include "live_input_opening.h"
#include "velmora/core/play/live_play.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/key_input.h"
#include "velmora/platform/midi_input.h"

namespace velmora {

int run_ports() {
    system_types::Result<std::vector<std::string>> names = platform::midi_input_names();
    if (!names.ok()) {
        print_line("ERR:" + names.reason());
        return 1;
    }
    // No inputs counts as a failure and gives 1.
    if (names->empty()) {
        print_line("没有找到 MIDI 输入设备");
        return 1;
    }
    for (std::size_t i = 0; i < names->size(); ++i) {
        print_line(std::to_string(i) + "、" + (*names)[i]);
    }
    return 0;
}

int run_live(std::size_t input_number) {
    read_configure();
    LiveInbox inbox;
    system_types::Result<std::unique_ptr<platform::MidiInput>> input =
        open_live_input(input_number, inbox);
    if (!input.ok()) {
        print_line("ERR:" + input.reason());
        return 1;
    }
    const std::string name = (*input)->name();
    print_line("正在接收 MIDI 输入：" + name + "（Ctrl+C 结束）");
    // Nothing ever requests this stop, so live_play returns only when the input ends it.
    StopRequest never_ended;
    ConsoleReport report;
    // Used only for its pause chord, which it registers when constructed.
    ConsolePlayer player;
    LiveOptions options = live_options_in_force();
    options.pause = player.pause_presses();
    try {
        live_play(inbox, never_ended, report, options);
    } catch (const std::exception& failure) {
        print_line(std::string("ERR:") + failure.what());
        return 1;
    }
    // Only a lost input ends a console live play; Ctrl+C ends the process where it stands.
    input->reset();
    platform::release_keys_at_system();
    print_line("MIDI 输入设备已断开：" + name);
    // Reaching here means the input was lost, so the status is 1.
    return 1;
}

}  // namespace velmora
