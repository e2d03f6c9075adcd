#include "command_line.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "velmora/core/report/part_split.h"
#include "velmora/core/text/answers.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/text/moment_text.h"
#include "velmora/core/timing/clock_moment.h"

namespace velmora {
namespace {

constexpr int usage_status = 2;

constexpr std::string_view help_text =
    "用法：\n"
    "  Velmora                   列出 midi/ 中的文件，演奏选中的文件（向游戏发送按键）\n"
    "  Velmora --check [文件…]   按当前配置检查文件演奏出来的样子，不发送按键；\n"
    "                            不给文件时检查 midi/ 中的每个文件\n"
    "  Velmora --check 文件 --parts 人数\n"
    "                            另外建议 2 到 8 人合奏时怎样分谱：每人演奏的音轨（或声道）和移调\n"
    "  Velmora --keys 文件 [--from 分:秒]\n"
    "                            按当前配置列出演奏时敲击的按键（时间  按键），不发送按键\n"
    "  Velmora --play 文件 [--from 分:秒] [--at 时:分[:秒[.毫秒]]]\n"
    "                            不经菜单直接演奏这个文件（向游戏发送按键），演奏完即退出\n"
    "  Velmora --ports           列出 MIDI 输入设备及其编号\n"
    "  Velmora --live [编号]     用编号对应的 MIDI 输入设备（默认 0）实时演奏，Ctrl+C 结束\n"
    "  Velmora --help            显示本说明\n"
    "--from 从乐曲的这一时刻开始（写成 分:秒 或 分:秒.毫秒，如 1:05 或 "
    "1:05.250），之前的音符不演奏。\n"
    "--at 在今天的这一时刻（本地时间，如 20:30 或 20:30:15.250）准时开始，供几人合奏时同时开始；"
    "在此之前倒计时，Ctrl+C 结束。\n"
    "当前配置取自工作文件夹中的 configure.json，没有时用默认设置；这些选项不创建也不修改它。";

constexpr std::string_view time_of_day_forms = "时:分、时:分:秒 或 时:分:秒.毫秒";

// The request of `command`, --keys or --play (`Request`), from `rest`, its arguments: one
// file, and --from with its time before or after it; for --play also --at with its time of
// day.
template <typename Request>
ConsoleRequest file_request(const std::string& command, const std::vector<std::string>& rest) {
    Request request;
    std::vector<std::string> files;
    bool from_seen = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if constexpr (std::is_same_v<Request, PlayRequest>) {
            if (rest[i] == "--at") {
                if (request.at_time_of_day || i + 1 == rest.size()) {
                    return UsageError{"--at 需要一个时刻，写成 " + std::string(time_of_day_forms)};
                }
                request.at_time_of_day = parse_time_of_day(rest[++i]);
                if (!request.at_time_of_day) {
                    return UsageError{"--at 的时刻无效：" + rest[i] + "（写成 " +
                                      std::string(time_of_day_forms) + "，如 20:30:15.250）"};
                }
                continue;
            }
        }
        if (rest[i] != "--from") {
            files.push_back(rest[i]);
            continue;
        }
        if (from_seen || i + 1 == rest.size()) {
            return UsageError{"--from 需要一个时间，写成 分:秒 或 分:秒.毫秒"};
        }
        from_seen = true;
        std::optional<std::chrono::nanoseconds> start = parse_start_point(rest[++i]);
        if (!start) {
            return UsageError{"--from 的时间无效：" + rest[i] +
                              "（写成 分:秒 或 分:秒.毫秒，如 1:05.250）"};
        }
        request.start_at = *start;
    }
    if (files.size() != 1) {
        return UsageError{command + " 需要一个文件"};
    }
    request.path = files.front();
    return request;
}

// The request of --check from `rest`, its arguments: files, and --parts with a number of
// players before or after them.
ConsoleRequest check_request(const std::vector<std::string>& rest) {
    CheckRequest check;
    const std::string players_wanted = "（写成从 " + std::to_string(fewest_players) + " 到 " +
                                       std::to_string(most_players) + " 的整数）";
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != "--parts") {
            check.files.push_back(rest[i]);
            continue;
        }
        if (check.players || i + 1 == rest.size()) {
            return UsageError{"--parts 需要一个合奏人数" + players_wanted};
        }
        std::optional<std::int64_t> players = parse_menu_number(rest[++i]);
        if (!players || *players < fewest_players || *players > most_players) {
            return UsageError{"--parts 的人数无效：" + rest[i] + players_wanted};
        }
        check.players = static_cast<int>(*players);
    }
    return check;
}

// The request of --live from `rest`, its arguments: at most one input number, a whole number
// from 0.
ConsoleRequest live_request(const std::vector<std::string>& rest) {
    if (rest.size() > 1) {
        return UsageError{"--live 最多带一个输入编号"};
    }
    LiveRequest live;
    if (!rest.empty()) {
        std::optional<std::int64_t> number = parse_menu_number(rest.front());
        if (!number || *number < 0) {
            return UsageError{"输入编号不是从 0 起的整数：" + rest.front()};
        }
        live.input_number = static_cast<std::size_t>(*number);
    }
    return live;
}

// The request of an option that takes no arguments, `rest` being what follows it.
ConsoleRequest bare_request(ConsoleRequest request, const std::string& command,
                            const std::vector<std::string>& rest) {
    if (!rest.empty()) {
        return UsageError{command + " 不带参数"};
    }
    return request;
}

}  // namespace

CommandLine read_command_line(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return {MenuRequest{}, true};
    }
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (command == "--live") {
        // The elevated copy tells a wrong input number, as it tells every other failure of live
        // play.
        return {live_request(rest), true};
    }
    if (command == "--play") {
        // A mistyped --play is told here, not in an elevated copy's console.
        ConsoleRequest play = file_request<PlayRequest>(command, rest);
        bool elevated = !std::holds_alternative<UsageError>(play);
        return {std::move(play), elevated};
    }
    // A report, a key sheet or the usage sends no key event, so it needs no administrator
    // rights.
    if (command == "--help" || command == "-h") {
        return {bare_request(HelpRequest{}, "--help", rest)};
    }
    if (command == "--ports") {
        return {bare_request(PortsRequest{}, command, rest)};
    }
    if (command == "--check") {
        return {check_request(rest)};
    }
    if (command == "--keys") {
        return {file_request<KeysRequest>(command, rest)};
    }
    return {UsageError{"未知的选项：" + command}};
}

int print_usage() {
    print_line(help_text);
    return 0;
}

int usage_failure(const UsageError& error) {
    print_error_line(error.why + "（用 Velmora --help 查看用法）");
    return usage_status;
}

}  // namespace velmora
