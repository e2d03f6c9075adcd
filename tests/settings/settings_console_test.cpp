// The settings as users meet them: the real console binary in a working folder of its own,
// with or without configure.json, answered through its standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "default_settings.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Separator of 50 underscores and a newline. The configuration printout sits between two of these,
// and the first-run dialogue prints one before its header.
const std::string split = std::string(50, '_') + "\n";
const std::string menu_header = "选择要打开的文件(热键对应前十个)：\n";
// Printed after each rejected answer. The same question block and prompt then follow again, so a
// test counts these lines to learn how many answers were refused.
const std::string format_error = "格式错误，请重新输入\n";
// Only the first setting, the lowest octave, takes a free integer; every later setting takes an
// option number, and prompt_for picks between these two prompts by setting index.
const std::string int_prompt = "请输入（整数或置空）：";
const std::string option_prompt = "请输入（选项的序号或置空）：";
// Shared by the three black-key questions; the option numbers 0 to 3 are the values stored in the
// file.
const std::string black_key_options =
    "0：不演奏\n1：降低一个半音演奏\n2：升高一个半音演奏\n3：同时演奏上一个半音和下一个半音\n";

// Each setting's block up to its prompt. The answers come through a pipe and are not echoed,
// so whatever follows a prompt begins on the prompt's line.
const std::vector<std::string> question_blocks = {
    "\n游戏仅支持演奏三个八度，请设定最低八度的音名（输入C后的数字，如输入4则演奏C4-B6，"
    "直接回车则程序按照不同乐谱自动判断）\n",
    "\n当乐谱出现低于最低八度的音符时（直接回车则为选项2）\n"
    "0：不演奏\n1：上升一个八度演奏\n2：升高八度直到可以演奏\n",
    "\n当乐谱出现高于最高八度的音符时（直接回车则为选项2）\n"
    "0：不演奏\n1：降低一个八度演奏\n2：降低八度直到可以演奏\n",
    "\n游戏不支持演奏黑键，当乐谱第一个八度（多为和弦部分）出现钢琴黑键时（直接回车则为选项0）\n" +
        black_key_options,
    "\n游戏不支持演奏黑键，当乐谱第二个八度（和弦或主旋律部分）出现钢琴黑键时（直接回车则为选项3）"
    "\n" +
        black_key_options,
    "\n游戏不支持演奏黑键，当乐谱第三个八度（多为主旋律部分）出现钢琴黑键时（直接回车则为选项3）"
    "\n" +
        black_key_options,
};
// In the order the dialogue asks them and file_with writes them; default_values is parallel by
// index.
const std::vector<std::string> keys = {"lowest_pitch_name", "below_limit", "above_limit",
                                       "black_key_1",       "black_key_2", "black_key_3"};
// What an empty answer stores for each key, by index. The octave's -1 is the value the
// allowed-octaves message calls automatic.
const std::vector<std::string> default_values = {"-1", "2", "2", "0", "3", "3"};

// The defaults as printed, in key order. The octave shows its number, and each option setting
// shows the text of its chosen option, e.g. below_limit 2 prints the third option line.
const std::string default_printed_lines =
    "最低八度的音名：-1\n"
    "出现低于最低八度的音符：升高八度直到可以演奏\n"
    "出现高于最高八度的音符：降低八度直到可以演奏\n"
    "乐谱第一个八度出现钢琴黑键：不演奏\n"
    "乐谱第二个八度出现钢琴黑键：同时演奏上一个半音和下一个半音\n"
    "乐谱第三个八度出现钢琴黑键：同时演奏上一个半音和下一个半音\n";
// The whole printout for a default file: the header and the six lines framed by two split lines.
const std::string default_printout = split + "当前配置：\n" + default_printed_lines + split;

// The first-run test compares the saved file to this text byte for byte, and also to a size of 115
// bytes.
const std::string default_file = settings_file_text();

// Setting 0 gets the integer prompt; settings 1 to 5 get the option prompt.
std::string prompt_for(std::size_t setting) {
    return setting == 0 ? int_prompt : option_prompt;
}

// The file that the dialogue writes when setting `key` is answered with `value` and every
// other one with an empty line.
std::string file_with(const std::string& key, const std::string& value) {
    // Builds compact JSON, one space after each colon and ", " between pairs. Comparisons are
    // exact, so this layout must match what the program saves, e.g. file_with("below_limit", "0")
    // gives {"lowest_pitch_name": -1, "below_limit": 0, "above_limit": 2, ...}.
    std::string text = "{";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += (i > 0 ? ", \"" : "\"") + keys[i] +
                "\": " + (keys[i] == key ? value : default_values[i]);
    }
    return text + "}";
}

// A fresh TemporaryFolder per test. SetUp adds the midi folder, so every folder_entries
// expectation includes "midi".
class SettingsConsole : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder_.path() / "midi"); }

    // The options come by value, so a caller's other choices (close_stdin) stay, but the working
    // directory is always forced to the test's folder. That is where configure() looks for the
    // file.
    ChildProcess start(ChildOptions options = {}) {
        options.working_directory = folder_.path();
        return ChildProcess(VELMORA_CONSOLE, options);
    }

    // What the program printed between its two banner lines and the menu (or its end).
    static std::string settings_part(const std::string& output) {
        // Position of the second newline, the end of the two banner lines; npos when there are
        // fewer than two, which makes the rest empty.
        std::size_t banner_end = output.find('\n', output.find('\n') + 1);
        // rfind with position 0 is a prefix test: the output must begin with this banner word.
        EXPECT_EQ(output.rfind("Velmora", 0), 0U) << output;
        EXPECT_NE(output.find("\n世界线变动率：1.1.0.61745723\n"), std::string::npos) << output;
        std::string rest = banner_end == std::string::npos ? "" : output.substr(banner_end + 1);
        // Without a menu header, find gives npos and the whole rest is kept. That is how a run
        // that ends early still yields its part, or "" when nothing follows the banner.
        return rest.substr(0, rest.find(menu_header));
    }

    // Runs the program with the lines of `input` and gives what it printed before its menu.
    std::string answered(const std::vector<std::string>& input) {
        // All answers are written at once before any prompt appears; the program reads them line
        // by line as it asks.
        ChildProcess child = start();
        std::string lines;
        for (const std::string& line : input) {
            lines += line + "\n";
        }
        child.write_stdin(lines);
        // The menu comes only after the dialogue has ended and the file is saved, so reading
        // configure.json after this point is in order.
        EXPECT_TRUE(child.wait_for_output(menu_header)) << child.output();
        return settings_part(child.output());
    }

    fs::path configure() const { return folder_.path() / "configure.json"; }

    // Sorted, so comparisons do not depend on the order the directory lists its entries.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryFolder folder_;
};

TEST_F(SettingsConsole, FirstRunWithSixEmptyAnswersSavesTheDefaults) {
    // A missing file is reported, then one split line and the header of the new configuration.
    std::string expected = "配置文件不存在\n" + split + "创建新配置：\n";
    for (std::size_t i = 0; i < question_blocks.size(); ++i) {
        // Each block begins with a newline, and the unechoed answer leaves the prompt's line open,
        // so block i+1 starts right after prompt i.
        expected += question_blocks[i] + prompt_for(i);
    }
    expected += "配置文件已保存\n" + default_printout;

    EXPECT_EQ(answered({"", "", "", "", "", ""}), expected);
    EXPECT_EQ(read_file(configure()), default_file);
    // The size is checked besides the text, so the saved bytes cannot differ from the expected
    // ones in any way the text comparison misses.
    EXPECT_EQ(fs::file_size(configure()), 115U);
    EXPECT_EQ(folder_entries(), (std::vector<std::string>{"configure.json", "midi"}));
}

struct AnswerCase {
    std::string key;
    // The last of these must be accepted, or the remaining empty lines would answer the wrong
    // question.
    std::vector<std::string> answers;  // for that setting; every other one gets an empty line
    std::string stored;
    // How many times the format-error line should appear, one per rejected answer. E.g. {"-1", ""}
    // refuses the minus sign once, and the empty line then stores the default -1.
    int format_errors;
};

TEST_F(SettingsConsole, AnswersAreDigitsOnlyOrEmpty) {
    // Among the cases, 178956967 is refused and 178956966 accepted, matching the top of the range
    // that the bad-file test prints. 2147483648 is refused, after which an empty answer leaves -1.
    const AnswerCase cases[] = {
        {"lowest_pitch_name", {"4"}, "4", 0},
        {"lowest_pitch_name", {"-1", ""}, "-1", 1},
        {"lowest_pitch_name", {" 4", "4 ", "4"}, "4", 2},
        {"lowest_pitch_name", {"\xEF\xBC\x94"}, "4", 0},       // full-width four, U+FF14
        {"lowest_pitch_name", {"\xD9\xA4\xD9\xA2"}, "42", 0},  // Arabic-Indic four and two
        {"lowest_pitch_name", {"100"}, "100", 0},
        {"lowest_pitch_name", {"0007"}, "7", 0},
        // The highest base octave whose keys the note mapping can place; beyond 32 bits.
        {"lowest_pitch_name", {"178956967", "178956966"}, "178956966", 1},
        {"lowest_pitch_name", {"2147483648", ""}, "-1", 1},
        {"below_limit", {"02"}, "2", 0},
        {"below_limit", {"3", "0"}, "0", 1},
        {"above_limit", {"+1", "1.0", "一", "1"}, "1", 3},
        {"black_key_1", {"3"}, "3", 0},
        {"black_key_1", {"4", "1"}, "1", 1},
        {"black_key_3", {"\xEF\xBC\x92"}, "2", 0},  // full-width two
    };
    // Builds the input: an empty line for each setting, except the one under test, which gets its
    // whole answer list in place.
    for (const AnswerCase& c : cases) {
        std::vector<std::string> input;
        for (const std::string& key : keys) {
            if (key == c.key) {
                input.insert(input.end(), c.answers.begin(), c.answers.end());
            } else {
                input.push_back("");
            }
        }
        std::string shown = answered(input);
        EXPECT_EQ(read_file(configure()), file_with(c.key, c.stored)) << c.key << " " << c.stored;
        EXPECT_EQ(count_of(shown, format_error), c.format_errors) << c.key << " " << c.stored;
        // Removed so the next case is again a first run with no file present.
        fs::remove(configure());
    }
}

TEST_F(SettingsConsole, AFormatErrorShowsTheWholeBlockAgain) {
    // Seven lines for six settings: below_limit allows only 0 to 2, so its "3" is refused and the
    // following empty line answers it again.
    std::string shown = answered({"", "3", "", "", "", "", ""});
    const std::string block = question_blocks[1] + option_prompt;
    // The whole block, prompt included, appears again after the error, and the third question
    // follows directly once the second is answered.
    EXPECT_NE(shown.find(block + format_error + block + question_blocks[2]), std::string::npos)
        << shown;
    // The block text appears exactly twice: the first asking and the one repeat.
    EXPECT_EQ(count_of(shown, question_blocks[1]), 2);
}

TEST_F(SettingsConsole, InputEndingDuringTheDialogueEndsTheProgramUnsaved) {
    ChildProcess child = start();
    // Two empty answers, then end of input while the third question waits.
    child.write_stdin("\n\n");
    child.close_stdin();
    // The end of input gives exit status 1 and one line on the error stream. No configure.json is
    // written and no menu is printed.
    EXPECT_EQ(child.wait_exit(), 1);
    EXPECT_EQ(child.error_output(), "创建新配置中断：标准输入已结束，配置文件未保存\n");
    EXPECT_EQ(child.output().find("配置文件已保存"), std::string::npos);
    EXPECT_EQ(child.output().find(menu_header), std::string::npos);
    EXPECT_FALSE(fs::exists(configure()));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"midi"});
}

// An input that cannot be read (a folder: read() fails with EISDIR) ends the dialogue as its
// end does, with the system's reason in place of the end.
TEST_F(SettingsConsole, UnreadableInputEndsTheProgramUnsavedWithTheSystemsReason) {
    ChildOptions options;
    options.working_directory = folder_.path();
    // $0 is the console and $1 the folder. Redirecting a folder opens it, but each read fails with
    // EISDIR. exec replaces the shell, so the status seen is the console's own.
    options.arguments = {"-c", "exec \"$0\" < \"$1\"", VELMORA_CONSOLE, folder_.path().string()};
    ChildProcess child("/bin/sh", options);
    EXPECT_EQ(child.wait_exit(), 1);
    EXPECT_EQ(child.error_output(), "创建新配置中断：标准输入读取失败：" +
                                        std::string(std::strerror(EISDIR)) + "，配置文件未保存\n");
    EXPECT_EQ(child.output().find(menu_header), std::string::npos);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"midi"});
}

// Ctrl+C (and a closed terminal, and kill) at any question of the dialogue: the one line that
// says why nothing was saved, the signal's own end, and no file.
TEST_F(SettingsConsole, InterruptDuringTheDialogueSaysSoAndSavesNothing) {
    // One case per signal and point in the dialogue; a closed terminal (SIGHUP) and kill (SIGTERM)
    // must behave like Ctrl+C (SIGINT).
    struct Case {
        int signal_number;
        std::size_t answered;  // empty answers given before the signal
    };
    const Case cases[] = {{SIGINT, 0}, {SIGINT, 3}, {SIGHUP, 1}, {SIGTERM, 5}};
    for (const Case& c : cases) {
        const std::string what = std::string(sigabbrev_np(c.signal_number)) + " at question " +
                                 std::to_string(c.answered + 1);
        // Spawned programs keep ignored signals ignored, and ours then leaves them so.
        std::signal(c.signal_number, SIG_DFL);
        ChildProcess child = start();
        child.write_stdin(std::string(c.answered, '\n'));
        // After n empty answers the question at index n is waiting, so its prompt is the one to
        // wait for.
        const std::string& prompt = prompt_for(c.answered);
        // The option prompt appears once at each of questions 2 to 6, so after n ≥ 1 answers it
        // has shown n times. E.g. 3 answers means question 4 and the third option prompt; with 0
        // answers, the integer prompt shows once.
        ASSERT_TRUE(child.wait_for_output(prompt, c.answered == 0 ? 1 : int(c.answered)))
            << what << "\n"
            << child.output();
        // stop reports minus the signal number, meaning the program ended by that very signal
        // after printing its line.
        EXPECT_EQ(child.stop(c.signal_number), -c.signal_number) << what;
        EXPECT_EQ(child.error_output(), "创建新配置中断：用户中断，配置文件未保存\n") << what;
        // The prompt's line is closed, and nothing comes after it.
        const std::string& out = child.output();
        // The last prompt.size()+1 characters must be the prompt and one newline; the open prompt
        // line is closed and nothing more is printed.
        EXPECT_EQ(out.substr(out.size() - prompt.size() - 1), prompt + "\n") << what << "\n" << out;
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"midi"}) << what;
    }
}

// With standard input closed, every question gets ERR on its line. The dialogue still completes
// and saves an empty object, and the printout has nothing between its split lines.
TEST_F(SettingsConsole, WithoutStandardInputEverySettingGivesErrAndAnEmptyRecordIsSaved) {
    ChildOptions options;
    options.close_stdin = true;
    ChildProcess child = start(options);
    ASSERT_TRUE(child.wait_for_output(menu_header)) << child.output();
    std::string expected = "配置文件不存在\n" + split + "创建新配置：\n";
    for (const std::string& block : question_blocks) {
        expected += block + "ERR\n";
    }
    expected += "配置文件已保存\n" + split + "当前配置：\n" + split;
    EXPECT_EQ(settings_part(child.output()), expected);
    EXPECT_EQ(read_file(configure()), "{}");
}

// One file's text and the lines it should print.
struct PresentFileCase {
    std::string file;
    std::string printed_lines;  // between "当前配置：" and the closing split line
};

// Each case writes its file and starts the program. The printout follows the file's own key order,
// and the file must come back unchanged in bytes and time.
TEST_F(SettingsConsole, APresentFileIsPrintedInItsOwnOrderAndLeftAsItIs) {
    const PresentFileCase cases[] = {
        {default_file, default_printed_lines},
        // Older editors begin UTF-8 with a byte-order mark: the same file.
        {"\xEF\xBB\xBF" + default_file, default_printed_lines},
        // Any layout, the keys in another order.
        {"{\n  \"black_key_3\": 1,\n  \"black_key_2\": 2,\n  \"black_key_1\": 3,\n"
         "  \"above_limit\": 0,\n  \"below_limit\": 1,\n  \"lowest_pitch_name\": 5\n}\n",
         "乐谱第三个八度出现钢琴黑键：降低一个半音演奏\n"
         "乐谱第二个八度出现钢琴黑键：升高一个半音演奏\n"
         "乐谱第一个八度出现钢琴黑键：同时演奏上一个半音和下一个半音\n"
         "出现高于最高八度的音符：不演奏\n"
         "出现低于最低八度的音符：上升一个八度演奏\n"
         "最低八度的音名：5\n"},
        // Only some settings: only those lines, nothing filled in.
        {R"({"above_limit": 1, "lowest_pitch_name": -7})",
         "出现高于最高八度的音符：降低一个八度演奏\n最低八度的音名：-7\n"},
        {"{}", ""},
        // The settings that only a file holds are printed only when it holds them.
        {R"({"speed_percent": 150, "below_limit": 2, "transpose": -3, "play_percussion": 0, )"
         R"("auto_transpose": 1})",
         "演奏速度（原速的百分之几）：150\n"
         "出现低于最低八度的音符：升高八度直到可以演奏\n"
         "移调（半音）：-3\n"
         "打击乐声道（第 10 声道）：不演奏\n"
         "自动移调：按乐谱选择落在本键上的音符最多的移调\n"},
        {R"({"auto_transpose": 0, "play_percussion": 1, "transpose": 24, "speed_percent": 25})",
         "自动移调：关闭\n打击乐声道（第 10 声道）：演奏\n移调（半音）：24\n"
         "演奏速度（原速的百分之几）：25\n"},
        {R"({"channels": [1, 4], "tracks": [2], "frame_ms": 17, "pause_chord": "ctrl+shift+p", )"
         R"("show_progress": 1, "repeat_count": 0, "live_input": 0})",
         "演奏的声道：1、4\n演奏的音轨：2\n按键最短按住与松开时长（毫秒）：17\n"
         "暂停/继续演奏的热键：ctrl+shift+p\n显示演奏进度：开启\n"
         "每首乐曲演奏次数：0（反复演奏直到停止）\nMIDI 键盘实时输入：关闭\n"},
        {"{\"repeat_count\": 100,\n\"tracks\": [1, 1, 65535], \"show_progress\": 0}",
         "每首乐曲演奏次数：100\n演奏的音轨：1、1、65535\n显示演奏进度：关闭\n"},
        // Each tune's own settings: a line for each tune, in the file's order, where the file
        // holds them.
        {R"({"below_limit": 1, "tunes": {"a.mid": {"tracks": [2], "transpose": -2}, )"
         R"("乐曲 b.mid": {"speed_percent": 80, "repeat_count": 0, "frame_ms": 17, )"
         R"("channels": [1, 10]}}, "above_limit": 0})",
         "出现低于最低八度的音符：上升一个八度演奏\n"
         "乐曲「a.mid」的设置：演奏的音轨：2；移调（半音）：-2\n"
         "乐曲「乐曲 b.mid」的设置：演奏速度（原速的百分之几）：80；"
         "每首乐曲演奏次数：0（反复演奏直到停止）；按键最短按住与松开时长（毫秒）：17；"
         "演奏的声道：1、10\n"
         "出现高于最高八度的音符：不演奏\n"},
        {R"({"tunes": {}})", ""},
        {R"({"tunes": {"c.mid": {}}})", "乐曲「c.mid」的设置：无\n"},
    };
    for (const PresentFileCase& c : cases) {
        write_file(configure(), c.file);
        // Set an hour back so that any rewrite, even of the same bytes, would change the time that
        // later comparison expects to find.
        const auto written_at = fs::last_write_time(configure()) - std::chrono::hours(1);
        fs::last_write_time(configure(), written_at);

        ChildProcess child = start();
        ASSERT_TRUE(child.wait_for_output(menu_header)) << child.output();
        EXPECT_EQ(settings_part(child.output()), split + "当前配置：\n" + c.printed_lines + split);
        EXPECT_EQ(read_file(configure()), c.file);
        // Proves the file was only read, never written again.
        EXPECT_EQ(fs::last_write_time(configure()), written_at);
        EXPECT_EQ(folder_entries(), (std::vector<std::string>{"configure.json", "midi"}));
    }
}

struct BadFileCase {
    std::string what;
    std::string file;
    std::string why;  // the error line after "配置文件 <path> 有误："
};

// Each case holds a file the program must refuse: it ends with status 1 and one line, and prints
// no settings.
TEST_F(SettingsConsole, AnUnusableFileEndsTheStartWithOneLineAndStaysUntouched) {
    // The octave range printed for the three out-of-range octave cases below, from -178956963 to
    // 178956966.
    const std::string allowed_octaves =
        "（允许 -178956963 到 178956966 之间的整数，-1 为按乐谱自动判断）";
    const std::string channel_lists = "（允许 由 1 到 16 之间的整数组成的非空列表，如 [1, 2]）";
    const std::string chords =
        "（允许 用 + 连接的修饰键（ctrl、shift、alt、win，各至多一次）和一个字母、数字或 f1 到 "
        "f12，如 \"ctrl+shift+p\"）";
    const BadFileCase cases[] = {
        {"not UTF-8", "{\"below_limit\": \"\xC3\x28\"}",
         "第 1 行第 18 列不是有效的 UTF-8 文本，请以 UTF-8 保存"},
        {"empty", "", "文件是空的，应是一个 JSON 对象"},
        {"broken", "{\n  \"below_limit\": 2,\n  below_limit\n}", "第 3 行第 3 列不是有效的 JSON"},
        {"cut short", R"({"below_limit": 2)", "不是完整的 JSON，文本在文件末尾意外结束"},
        {"top-level array", R"([{"below_limit": 2}])", "最外层应是一个 JSON 对象 {…}，而不是数组"},
        {"unknown key", R"({"below_limit": 2, "speed": 1})",
         "未知的设置 \"speed\"（可用的设置：lowest_pitch_name、below_limit、above_limit、"
         "black_key_1、black_key_2、black_key_3、transpose、auto_transpose、play_percussion、"
         "speed_percent、channels、tracks、frame_ms、pause_chord、show_progress、repeat_count、"
         "live_input、focus_guard、tune_hotkeys、tunes）"},
        {"twice", R"({"below_limit": 2, "below_limit": 1})", "设置 below_limit 出现了不止一次"},
        {"fraction", R"({"below_limit": 1.5})",
         "below_limit 的值 1.5 无效（允许 0 到 2 之间的整数）"},
        {"string", R"({"above_limit": "1"})",
         "above_limit 的值 \"1\" 无效（允许 0 到 2 之间的整数）"},
        {"boolean", R"({"black_key_2": true})",
         "black_key_2 的值 true 无效（允许 0 到 3 之间的整数）"},
        {"option too high", R"({"below_limit": 3})",
         "below_limit 的值 3 无效（允许 0 到 2 之间的整数）"},
        {"negative option", R"({"black_key_1": -1})",
         "black_key_1 的值 -1 无效（允许 0 到 3 之间的整数）"},
        {"octave too high", R"({"lowest_pitch_name": 178956967})",
         "lowest_pitch_name 的值 178956967 无效" + allowed_octaves},
        {"octave too low", R"({"lowest_pitch_name": -178956964})",
         "lowest_pitch_name 的值 -178956964 无效" + allowed_octaves},
        {"beyond 64 bits", R"({"lowest_pitch_name": 18446744073709551615})",
         "lowest_pitch_name 的值 18446744073709551615 无效" + allowed_octaves},
        {"transpose too far down", R"({"transpose": -25})",
         "transpose 的值 -25 无效（允许 -24 到 24 之间的整数）"},
        {"transpose as text", R"({"transpose": "+2"})",
         "transpose 的值 \"+2\" 无效（允许 -24 到 24 之间的整数）"},
        {"auto_transpose as a boolean", R"({"auto_transpose": true})",
         "auto_transpose 的值 true 无效（允许 0 到 1 之间的整数）"},
        {"play_percussion above 1", R"({"play_percussion": 2})",
         "play_percussion 的值 2 无效（允许 0 到 1 之间的整数）"},
        {"speed too slow", R"({"speed_percent": 24})",
         "speed_percent 的值 24 无效（允许 25 到 400 之间的整数）"},
        {"speed too fast", R"({"speed_percent": 401})",
         "speed_percent 的值 401 无效（允许 25 到 400 之间的整数）"},
        {"speed as a fraction", R"({"speed_percent": 99.5})",
         "speed_percent 的值 99.5 无效（允许 25 到 400 之间的整数）"},
        {"channel 0", R"({"channels": [1, 0]})", "channels 的值 [1, 0] 无效" + channel_lists},
        {"channel 17", R"({"channels": [17]})", "channels 的值 [17] 无效" + channel_lists},
        {"a channel without its list", R"({"channels": 4})",
         "channels 的值 4 无效" + channel_lists},
        {"no channel", R"({"channels": []})", "channels 的值 [] 无效" + channel_lists},
        {"a channel as text", R"({"channels": [1, "2"]})",
         "channels 的值 [1, \"2\"] 无效" + channel_lists},
        {"a list in a list", R"({"channels": [[1]]})", "channels 的值 […] 无效" + channel_lists},
        {"track 0", R"({"tracks": [0]})",
         "tracks 的值 [0] 无效（允许 由 1 到 65535 之间的整数组成的非空列表，如 [1, 2]）"},
        {"frame too long", R"({"frame_ms": 101})",
         "frame_ms 的值 101 无效（允许 1 到 100 之间的整数）"},
        {"frame of 0", R"({"frame_ms": 0})", "frame_ms 的值 0 无效（允许 1 到 100 之间的整数）"},
        {"chord without a key", R"({"pause_chord": "ctrl+shift"})",
         "pause_chord 的值 \"ctrl+shift\" 无效" + chords},
        {"empty chord", R"({"pause_chord": ""})", "pause_chord 的值 \"\" 无效" + chords},
        {"chord as a list", R"({"pause_chord": ["ctrl", "p"]})",
         "pause_chord 的值 [\"ctrl\", \"p\"] 无效" + chords},
        {"tune hotkeys with their digit", R"({"tune_hotkeys": "ctrl+alt+1"})",
         "tune_hotkeys 的值 \"ctrl+alt+1\" 无效（允许 用 + "
         "连接的修饰键（ctrl、shift、alt、win，各至多"
         "一次），如 \"ctrl+alt\"）"},
        {"progress above 1", R"({"show_progress": 2})",
         "show_progress 的值 2 无效（允许 0 到 1 之间的整数）"},
        {"too many rounds", R"({"repeat_count": 101})",
         "repeat_count 的值 101 无效（允许 0 到 100 之间的整数，0 为反复演奏直到停止）"},
        {"live input as a boolean", R"({"live_input": true})",
         "live_input 的值 true 无效（允许 0 到 1 之间的整数）"},
        {"tunes as a list", R"({"tunes": [{"a.mid": {}}]})",
         "tunes 的值 […] 无效（允许 以文件名为键、各曲设置为值的 JSON 对象，如 "
         "{\"a.mid\": {\"tracks\": [2], \"transpose\": -2}}）"},
        {"a tune as a number", R"({"tunes": {"a.mid": 2}})",
         "tunes 中 \"a.mid\" 的值 2 无效（允许 JSON 对象，如 {\"tracks\": [2], \"transpose\": "
         "-2}）"},
        {"a setting that no tune has of its own", R"({"tunes": {"a.mid": {"below_limit": 1}}})",
         "tunes 中 \"a.mid\" 的设置 \"below_limit\" 不能按乐曲设定（可按乐曲设定的：tracks、"
         "channels、transpose、speed_percent、repeat_count、frame_ms）"},
        {"a tune's transpose too far", R"({"tunes": {"a.mid": {"transpose": 25}}})",
         "tunes 中 \"a.mid\" 的 transpose 的值 25 无效（允许 -24 到 24 之间的整数）"},
        {"a tune without tracks",
         R"({"tunes": {"b.mid": {"frame_ms": 17}, "a.mid": {"tracks": []}}})",
         "tunes 中 \"a.mid\" 的 tracks 的值 [] 无效（允许 由 1 到 65535 之间的整数组成的非空列表，"
         "如 [1, 2]）"},
        {"a tune twice", R"({"tunes": {"a.mid": {}, "a.mid": {"transpose": 1}}})",
         "tunes 中的乐曲 \"a.mid\" 出现了不止一次"},
        {"a tune's choice twice", R"({"tunes": {"a.mid": {"transpose": 1, "transpose": 2}}})",
         "tunes 中 \"a.mid\" 的设置 transpose 出现了不止一次"},
    };
    // The error line names the file by the path the test gave the program.
    const std::string prefix = "配置文件 " + configure().string() + " 有误：";
    for (const BadFileCase& c : cases) {
        write_file(configure(), c.file);
        ChildProcess child = start();
        EXPECT_EQ(child.wait_exit(), 1) << c.what;
        EXPECT_EQ(child.error_output(), prefix + c.why + "\n") << c.what;
        // A refused file stops the start right after the banner, so nothing follows it.
        EXPECT_EQ(settings_part(child.output()), "") << c.what;
        EXPECT_EQ(read_file(configure()), c.file) << c.what;
        // Neither the file nor the folder gains or loses anything: no copy or temporary file is
        // left.
        EXPECT_EQ(folder_entries(), (std::vector<std::string>{"configure.json", "midi"})) << c.what;
    }
}

// A folder in the file's place is reported as unreadable and left standing.
TEST_F(SettingsConsole, AFolderNamedConfigureJsonIsReportedNotReplaced) {
    fs::create_directory(configure());
    ChildProcess child = start();
    EXPECT_EQ(child.wait_exit(), 1);
    EXPECT_EQ(child.error_output(),
              "配置文件 " + configure().string() + " 无法读取：这是一个文件夹，不是文件\n");
    EXPECT_TRUE(fs::is_directory(configure()));
}

// A kill at any moment of the first run, the save included, leaves no configure.json or the
// whole of it; never a part, which the next start would refuse as broken. The kills are spread
// over the time that a whole first run takes here, from before the dialogue to after the save.
TEST_F(SettingsConsole, KillDuringTheFirstRunSaveLeavesNoFileOrTheWholeFile) {
    // One answer line for each of the six settings.
    const std::string six_empty_answers = "\n\n\n\n\n\n";
    // The fastest of three whole runs: the first one meets cold caches.
    auto whole_run = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        fs::remove(configure());
        const auto started = std::chrono::steady_clock::now();
        ChildProcess child = start();
        child.write_stdin(six_empty_answers);
        // Timed up to the save message, so whole_run covers the dialogue and the write.
        ASSERT_TRUE(child.wait_for_output("配置文件已保存\n")) << child.output();
        whole_run = std::min(whole_run, std::chrono::steady_clock::now() - started);
    }

    constexpr int kills = 40;
    int whole_files = 0;
    int temporary_files = 0;  // left by a kill during the write
    // Each round clears the folder, starts a fresh first run and kills it at a later point.
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        // Clears everything but midi, including temporary files left by the previous kill, so each
        // round starts as a first run.
        for (const std::string& name : folder_entries()) {
            if (name != "midi") {
                fs::remove(folder_.path() / name);
            }
        }
        ChildProcess child = start();
        child.write_stdin(six_empty_answers);
        // The wait is whole_run·k/32. Over k = 0 to 39 the kills run from at once up to 39/32 of a
        // whole run, so the last eight or so land after the save should be done.
        std::this_thread::sleep_for(whole_run * k / (kills - 8));
        child.stop(SIGKILL);

        // After a kill only three names may be present: midi, the finished file, or a temporary
        // file whose name begins with configure.json.tmp-.
        for (const std::string& name : folder_entries()) {
            EXPECT_TRUE(name == "midi" || name == "configure.json" ||
                        name.rfind("configure.json.tmp-", 0) == 0)
                << name;
        }
        // Entries less midi and less a present configure.json are the temporary files this kill
        // left.
        temporary_files +=
            static_cast<int>(folder_entries().size()) - 1 - (fs::exists(configure()) ? 1 : 0);
        if (fs::exists(configure())) {
            // A configure.json that exists must be the whole default text, never a part of it.
            EXPECT_EQ(read_file(configure()), default_file);
            ++whole_files;
        }
    }
    // The counts are only recorded in the test report; no expectation rests on how many kills hit
    // each phase.
    RecordProperty("whole_files_of_40_kills", whole_files);
    RecordProperty("temporary_files_of_40_kills", temporary_files);
}

}  // namespace
}  // namespace velmora::testing
