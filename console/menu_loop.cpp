#include "menu_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "console_player.h"
#include "menu_choice.h"
#include "tune_hotkeys.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/answers.h"
#include "velmora/core/text/console_text.h"

namespace velmora {
namespace {

// A failed turn that no answer can mend (no folder, no more input) waits this long before
// the next, so that the loop does not spin.
constexpr std::chrono::seconds retry_pause{1};

// A failure of one turn; `lasting` when the next turn would fail the same way at once.
struct TurnFailure : std::runtime_error {
    TurnFailure(const std::string& what, bool lasting)
        : std::runtime_error(what), lasting(lasting) {}
    bool lasting;
};

// The listing of midi/ for one turn; a folder that cannot be listed fails every turn alike.
std::vector<std::string> list_turn_entries() {
    try {
        return list_midi_folder();
    } catch (const MidiFolderError& failure) {
        throw TurnFailure(failure.what(), true);
    }
}

void print_listing(const std::vector<std::string>& file_list) {
    std::string block;
    for (std::size_t i = 0; i < file_list.size(); ++i) {
        if (i > 0) {
            block += '\n';
        }
        block += std::to_string(i) + "、" + file_list[i];
    }
    print_line(block);
}

// Readies, while the user chooses, what the first key of a play waits for: the key output's
// connection (whose failure a play tells when it opens it again) and the reader's memory for
// the largest file listed. Connected first, so that a process forked for the connection is
// made before that memory.
void ready_for_the_choice(const std::vector<std::string>& file_list) {
    static_cast<void>(open_key_input());
    std::uintmax_t largest = 0;
    for (const std::string& name : file_list) {
        std::error_code error;
        const std::uintmax_t bytes =
            std::filesystem::file_size(std::filesystem::u8path(midi_entry_path(name)), error);
        if (!error) {
            largest = std::max(largest, bytes);
        }
    }
    MidiFile::ready_memory_for(largest);
}

// The answer to the prompt; with tune hotkeys a tune's hotkey may choose instead, and then
// its index is given.
std::variant<std::size_t, std::string> read_answer(MenuChoice* choice) {
    if (choice != nullptr) {
        if (std::optional<std::size_t> tune = choice->take_tune()) {
            return *tune;
        }
    }
    // Only a missing input leaves nothing to read; without an output or error stream the
    // texts go nowhere and the menu goes on.
    if (!standard_input_present()) {
        throw TurnFailure("没有可读取的控制台输入", true);
    }
    print_text("请输入文件前数字序号：");
    std::variant<std::size_t, system_types::Result<system_types::ConsoleLine>> chosen =
        choice != nullptr ? choice->wait_for_choice() : read_line();
    if (const std::size_t* tune = std::get_if<std::size_t>(&chosen)) {
        print_line("");  // the prompt's line is left open
        return *tune;
    }
    const auto& answer = std::get<system_types::Result<system_types::ConsoleLine>>(chosen);
    if (!answer.ok() || answer->status != system_types::ReadStatus::line) {
        std::string why = answer.ok() ? "控制台输入已结束" : answer.reason();
        print_line("");  // the prompt's line is left open
        throw TurnFailure(why, true);
    }
    return answer->text;
}

const std::string& pick_entry(const std::vector<std::string>& file_list,
                              const std::string& answer) {
    std::optional<std::int64_t> number = parse_menu_number(answer);
    if (!number) {
        throw TurnFailure("输入的不是数字：“" + answer + "”", false);
    }
    auto count = static_cast<std::int64_t>(file_list.size());
    std::int64_t index = *number < 0 ? *number + count : *number;
    if (index < 0 || index >= count) {
        throw TurnFailure(
            "序号" + std::to_string(*number) + "超出范围（共" + std::to_string(count) + "个文件）",
            false);
    }
    return file_list[static_cast<std::size_t>(index)];
}

void run_turn(ConsolePlayer& player, HotkeyTunes* hotkeys) {
    MenuChoice* choice = hotkeys != nullptr ? &hotkeys->choice : nullptr;
    std::vector<std::string> file_list = list_turn_entries();
    if (choice != nullptr) {
        choice->set_listed(std::min<std::size_t>(file_list.size(), 10));
    }
    print_line("选择要打开的文件(热键对应前十个)：");
    print_listing(file_list);
    ready_for_the_choice(file_list);
    std::variant<std::size_t, std::string> answer = read_answer(choice);
    const std::string& name = std::holds_alternative<std::size_t>(answer)
                                  ? file_list[std::get<std::size_t>(answer)]
                                  : pick_entry(file_list, std::get<std::string>(answer));
    player.play(midi_entry_path(name));
    if (choice != nullptr) {
        play_chosen_tunes(player, *choice, file_list);
    }
}

}  // namespace

void console_main() {
    print_line("Velmora　Velmora 开发组出品");
    print_line("世界线变动率：1.1.0.61745723");
    read_configure();
    ConsolePlayer player;
    std::unique_ptr<HotkeyTunes> hotkeys = tune_hotkeys_in_force(player);
    for (;;) {
        try {
            run_turn(player, hotkeys.get());
        } catch (const TurnFailure& failure) {
            print_line(std::string("ERR:") + failure.what());
            if (failure.lasting) {
                std::this_thread::sleep_for(retry_pause);
            }
        } catch (const std::exception& failure) {
            print_line(std::string("ERR:") + failure.what());
        }
    }
}

}  // namespace velmora
