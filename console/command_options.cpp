/*
 * Runs the console options in the arguments: the usage, the list of MIDI inputs, a fit report of
 * MIDI files, or a key sheet. run_command_options takes the first argument as the option and the
 * rest as its arguments. An unknown option or a wrong argument count prints a usage error and
 * gives 2. For --check and --keys the settings are loaded before either runs, and a settings error
 * gives 1. --check prints one block per file, from midi/ when no file is named; --keys writes its
 * sheet in 64 KiB blocks.
 */
#include "command_options.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "console_text.h"
#include "key_sheet.h"
#include "live_input.h"
#include "midi_file.h"
#include "midi_folder.h"
#include "settings.h"
#include "tune_fit.h"

namespace velmora {
namespace {

// Kept apart from 1, which means a file, the folder or the settings could not be read.
constexpr int usage_error = 2;

constexpr std::string_view help_text =
    "用法：\n"
    "  Velmora                   列出 midi/ 中的文件，演奏选中的文件（向游戏发送按键）\n"
    "  Velmora --check [文件…]   按当前配置检查文件演奏出来的样子，不发送按键；\n"
    "                            不给文件时检查 midi/ 中的每个文件\n"
    "  Velmora --keys 文件       按当前配置列出演奏时敲击的按键（时间  按键），不发送按键\n"
    "  Velmora --ports           列出 MIDI 输入设备及其编号\n"
    "  Velmora --live [编号]     用编号对应的 MIDI 输入设备（默认 0）实时演奏，Ctrl+C 结束\n"
    "  Velmora --help            显示本说明\n"
    "当前配置取自工作文件夹中的 configure.json，没有时用默认设置；这两个选项不创建也不修改它。";

// outcome_lines fixes both which outcomes the report prints and the order they are printed in.
struct OutcomeLine {
    NoteOutcome outcome;
    std::string_view label;
};

const OutcomeLine outcome_lines[] = {
    {NoteOutcome::own_key, "落在本键上"},
    {NoteOutcome::octave_moved, "移动八度后演奏"},
    {NoteOutcome::one_neighbour, "黑键改奏相邻的一个白键"},
    {NoteOutcome::both_neighbours, "黑键同时演奏相邻的两个白键"},
    {NoteOutcome::below, "低于音域，不演奏"},
    {NoteOutcome::above, "高于音域，不演奏"},
    {NoteOutcome::black_left_out, "黑键不演奏"},
    {NoteOutcome::channel_left_out, "打击乐声道不演奏"},
};

// One decimal place; a whole of zero gives "0.0%" instead of dividing by zero. For example, 3 of 8
// gives "37.5%".
std::string share_text(long long part, long long whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * part / whole : 0.0);
    return text;
}

// For example, count_text(3, 8) gives "3 个（37.5%）".
std::string count_text(long long part, long long whole) {
    return std::to_string(part) + " 个（" + share_text(part, whole) + "）";
}

// Only positive values get an added sign: 2 gives "+2", -3 gives "-3", 0 gives "0".
std::string signed_text(int value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// Rounds to whole seconds first, so 125.6 s becomes 126 and prints "2:06". Minutes are not capped
// at 59.
std::string length_text(double seconds) {
    auto whole = static_cast<long long>(std::llround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Every share here uses the file's note_ons as its whole. The transposition and speed lines are
// printed only when they say something.
void print_fit_block(const FitReport& report) {
    const long long total = report.note_ons;
    print_line("时长：" + length_text(report.seconds));
    print_line("演奏的音符：" + std::to_string(report.played) + " / " + std::to_string(total) +
               " 个（" + share_text(report.played, total) + "）");
    // Any value other than -1 is labelled as set by the settings.
    bool fixed_octave = configure_value("lowest_pitch_name") != -1;
    print_line("最低八度：C" + std::to_string(report.plan.base_note) +
               (fixed_octave ? "（配置设定）" : "（按乐谱自动判断）"));
    bool auto_transpose = configure_value("auto_transpose") == 1;
    // Auto transposition shows the line even when it chose a shift of zero.
    if (report.plan.reading.shift != 0 || auto_transpose) {
        std::string line = "移调：" + signed_text(report.plan.reading.shift) + " 个半音";
        if (auto_transpose) {
            line += "（自动移调 " + signed_text(report.plan.auto_shift) + "）";
        }
        print_line(line);
    }
    if (configure_value("speed_percent") != 100) {
        print_line("速度：原速的 " + std::to_string(configure_value("speed_percent")) + "%");
    }
    for (const OutcomeLine& line : outcome_lines) {
        // The outcome's underlying value indexes report.outcomes, so every entry of outcome_lines
        // must map to an index inside it.
        long long count = report.outcomes[static_cast<std::size_t>(line.outcome)];
        // When the plan reads percussion, the line for the left-out percussion channel is not
        // printed.
        if (line.outcome == NoteOutcome::channel_left_out && report.plan.reading.percussion) {
            continue;
        }
        print_line(std::string(line.label) + "：" + count_text(count, total));
    }
    for (std::size_t channel = 0; channel < report.channels.size(); ++channel) {
        const ChannelCount& count = report.channels[channel];
        if (count.note_ons == 0) {
            continue;
        }
        // The index is printed plus one, so index 0 shows as channel 1.
        bool percussion = channel == static_cast<std::size_t>(percussion_channel);
        print_line("声道 " + std::to_string(channel + 1) + (percussion ? "（打击乐）" : "") +
                   "：音符 " + std::to_string(count.note_ons) + " 个，演奏 " +
                   std::to_string(count.played) + " 个");
    }
    // Printed only when the report holds a better shift. It compares that shift's own-key share
    // with the current own_key count.
    if (report.better_shift) {
        long long own = report.outcomes[static_cast<std::size_t>(NoteOutcome::own_key)];
        print_line("建议移调 " + signed_text(*report.better_shift) + " 个半音：落在本键上的音符 " +
                   share_text(report.better_own_keys, total) + "（现在 " + share_text(own, total) +
                   "）");
    }
}

// One block per file; a file that cannot be read gets its error line. Gives whether every
// file was read.
bool check_files(const std::vector<std::string>& paths) {
    // A failure clears all_read but the loop goes on, so every later file still gets its block.
    bool all_read = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Blank line between blocks, not before the first.
        if (i > 0) {
            print_line("");
        }
        print_line("文件：" + paths[i]);
        try {
            // Exceptions from opening the file and from building the report both land in the catch
            // below.
            print_fit_block(fit_report(MidiFile::open(std::filesystem::u8path(paths[i]))));
        } catch (const std::exception& failure) {
            print_line(std::string("ERR:") + failure.what());
            all_read = false;
        }
    }
    return all_read;
}

int run_check(const std::vector<std::string>& files) {
    std::vector<std::string> paths = files;
    if (paths.empty()) {
        // A failed listing gives 1 before any file is checked. An empty folder checks nothing and
        // gives 0.
        try {
            for (const std::string& name : list_midi_folder()) {
                paths.push_back(midi_entry_path(name));
            }
        } catch (const std::exception& failure) {
            print_line(std::string("ERR:") + failure.what());
            return 1;
        }
    }
    return check_files(paths) ? 0 : 1;
}

int run_keys(const std::string& path) {
    std::vector<StrikeMoment> sheet;
    try {
        // The whole sheet is built before anything is printed, so a file that fails prints only
        // its "ERR:" line.
        sheet = key_sheet(path);
    } catch (const std::exception& failure) {
        print_line(std::string("ERR:") + failure.what());
        return 1;
    }
    // Printed in blocks: a line at a time would flush the output for every line.
    constexpr std::size_t block_bytes = 1 << 16;
    std::string block;
    for (const StrikeMoment& moment : sheet) {
        block += key_sheet_line(moment) + '\n';
        // A block is written once it reaches 64 KiB; the last, possibly empty, block is written
        // after the loop.
        if (block.size() >= block_bytes) {
            platform::write_stdout(block);
            block.clear();
        }
    }
    platform::write_stdout(block);
    return 0;
}

int usage_failure(const std::string& why) {
    print_error_line(why + "（用 Velmora --help 查看用法）");
    return usage_error;
}

}  // namespace

int run_command_options(const std::vector<std::string>& arguments) {
    // front() needs at least one argument, as the header requires.
    const std::string& command = arguments.front();
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    // --help and --ports are answered before the settings are loaded, so a broken settings file
    // does not stop them.
    if (command == "--help" || command == "-h") {
        if (!rest.empty()) {
            return usage_failure("--help 不带参数");
        }
        print_line(help_text);
        return 0;
    }
    if (command == "--ports") {
        if (!rest.empty()) {
            return usage_failure("--ports 不带参数");
        }
        return run_ports();
    }
    if (command != "--check" && command != "--keys") {
        return usage_failure("未知的选项：" + command);
    }
    // --keys takes exactly one file; --check takes any number, none included.
    if (command == "--keys" && rest.size() != 1) {
        return usage_failure("--keys 需要一个文件");
    }
    try {
        load_configure_quietly();
    } catch (const SettingsError& failure) {
        print_error_line(failure.what());
        return 1;
    }
    // rest.front() exists here, because --keys was checked for one argument above.
    return command == "--check" ? run_check(rest) : run_keys(rest.front());
}

}  // namespace velmora
