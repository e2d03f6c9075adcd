#include "live_input.h"

#include <cstdint>
#include <memory>

#include "live_input_opening.h"
#include "velmora/core/play/live_play.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/answers.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/timing/end_request.h"
#include "velmora/platform/key_input.h"
#include "velmora/platform/midi_input.h"

namespace velmora {
namespace {

constexpr int usage_error = 2;

int usage_failure(const std::string& why) {
    print_error_line(why + "（用 Velmora --help 查看用法）");
    return usage_error;
}

// The input number of --live [N]: a whole number from 0.
std::optional<std::size_t> input_number(const std::string& text) {
    std::optional<std::int64_t> number = parse_menu_number(text);
    if (!number || *number < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*number);
}

}  // namespace

int run_ports() {
    system_types::Result<std::vector<std::string>> names = platform::midi_input_names();
    if (!names.ok()) {
        print_line("ERR:" + names.reason());
        return 1;
    }
    if (names->empty()) {
        print_line("没有找到 MIDI 输入设备");
        return 1;
    }
    for (std::size_t i = 0; i < names->size(); ++i) {
        print_line(std::to_string(i) + "、" + (*names)[i]);
    }
    return 0;
}

bool asks_for_live_play(const std::vector<std::string>& arguments) {
    return !arguments.empty() && arguments.front() == "--live";
}

int run_live(const std::vector<std::string>& arguments) {
    if (arguments.size() > 2) {
        return usage_failure("--live 最多带一个输入编号");
    }
    std::size_t number = 0;
    if (arguments.size() == 2) {
        std::optional<std::size_t> given = input_number(arguments[1]);
        if (!given) {
            return usage_failure("输入编号不是从 0 起的整数：" + arguments[1]);
        }
        number = *given;
    }
    read_configure();
    LiveInbox inbox;
    system_types::Result<std::unique_ptr<platform::MidiInput>> input =
        open_live_input(number, inbox);
    if (!input.ok()) {
        print_line("ERR:" + input.reason());
        return 1;
    }
    const std::string name = (*input)->name();
    print_line("正在接收 MIDI 输入：" + name + "（Ctrl+C 结束）");
    EndRequest never_ended;
    live_play(inbox, never_ended, nullptr);
    // Only a lost input ends a console live play; Ctrl+C ends the process where it stands.
    input->reset();
    platform::release_keys_at_system();
    print_line("MIDI 输入设备已断开：" + name);
    return 1;
}

}  // namespace velmora
