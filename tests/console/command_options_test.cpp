// The console edition's options as users run them: the real binary in a working folder of its
// own, with --check, --keys, --help and options it does not know. None of them sends a key,
// asks for the settings or needs administrator rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "smf_bytes.h"
#include "velmora/core/timing/clock_moment.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const std::string split = std::string(50, '_') + "\n";
const std::string prompt = "请输入文件前数字序号：";

// 500 ticks a quarter: one tick is a millisecond. A chord of C4, E4, E2 (folded up), C#4 (left
// out by default) and F#5 (played on both neighbours), a velocity-0 note-on that strikes
// nothing, and on the percussion channel C#4 and C4; the last message falls due at 90.5 s.
const std::string mixed_tune =
    smf({track({note_on(0, 60), note_on(0, 64), note_on(0, 40), note_on(0, 61), note_on(0, 78),
                note_on(0, 62, 0), note_off(90500, 60)}),
         track({note_on(0, 61, 64, 9), note_on(0, 60, 64, 9)})},
        1, 500);

const std::string mixed_tune_block =
    "时长：1:31\n"
    "演奏的音符：5 / 7 个（71.4%）\n"
    "最低八度：C4（配置设定）\n"
    "落在本键上：3 个（42.9%）\n"
    "移动八度后演奏：1 个（14.3%）\n"
    "黑键改奏相邻的一个白键：0 个（0.0%）\n"
    "黑键同时演奏相邻的两个白键：1 个（14.3%）\n"
    "低于音域，不演奏：0 个（0.0%）\n"
    "高于音域，不演奏：0 个（0.0%）\n"
    "黑键不演奏：2 个（28.6%）\n"
    "声道 1：音符 5 个，演奏 4 个\n"
    "声道 10（打击乐）：音符 2 个，演奏 1 个\n"
    "音轨 1：音符 5 个，演奏 4 个，声道 1\n"
    "音轨 2：音符 2 个，演奏 1 个，声道 10\n"
    "建议移调 +1 个半音：落在本键上的音符 57.1%（现在 42.9%）\n"
    // z and c are let go and struck again at once, unseen; a frame between shows them.
    "每秒读取 60 次按键的游戏漏掉的敲击（共 6 次）：不设 frame_ms 时约 2 次（33.3%），"
    "frame_ms 为 17 时约 0 次（0.0%）\n";

// C#, D# and E# (F) an eighth apart: a tune a semitone above C major.
const std::string sharp_tune = smf({track({note_on(0, 61), note_off(250, 61), note_on(0, 63),
                                           note_off(250, 63), note_on(0, 65), note_off(250, 65)})},
                                   1, 500);

struct Ended {
    std::optional<int> status;
    std::string out;
    std::string err;
};

class CommandOptions : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(midi());
        write_file(midi() / fs::u8path("曲.mid"), mixed_tune);
    }

    Ended run(const std::vector<std::string>& arguments, ChildOptions options = {}) {
        options.working_directory = folder_.path();
        options.arguments = arguments;
        options.close_stdin = true;  // nothing is asked
        ChildProcess child(VELMORA_CONSOLE, options);
        Ended result;
        result.status = child.wait_exit();
        result.out = child.output();
        result.err = child.error_output();
        return result;
    }

    fs::path midi() const { return folder_.path() / "midi"; }
    fs::path configure() const { return folder_.path() / "configure.json"; }

    TemporaryFolder folder_;
};

TEST_F(CommandOptions, CheckGivesABlockPerFileAndAnErrLineForOneThatCannotBeRead) {
    write_file(configure(), R"({"lowest_pitch_name": 4})");
    write_file(midi() / "broken.mid", "not midi");
    Ended checked = run({"--check"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, "");
    EXPECT_NE(checked.out.find("文件：midi/曲.mid\n" + mixed_tune_block), std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("文件：midi/broken.mid\nERR:midi/broken.mid："), std::string::npos)
        << checked.out;
    // Nothing of the menu: no banner, no settings printout, no prompt, no split line.
    for (const std::string& absent :
         {std::string("Velmora"), std::string("当前配置："), prompt, split}) {
        EXPECT_EQ(checked.out.find(absent), std::string::npos) << absent;
    }

    // Named files, the readable one alone: status 0, the block and nothing else.
    Ended one = run({"--check", "midi/曲.mid"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "文件：midi/曲.mid\n" + mixed_tune_block);
}

TEST_F(CommandOptions, CheckFollowsTheOptionalSettingsAndWithoutAFileTheDefaults) {
    write_file(midi() / "sharp.mid", sharp_tune);
    // No configure.json: the defaults, and no dialogue and no file afterwards.
    Ended by_default = run({"--check", "midi/sharp.mid"});
    EXPECT_EQ(by_default.status, 0);
    EXPECT_EQ(by_default.out,
              "文件：midi/sharp.mid\n"
              "时长：0:01\n"
              "演奏的音符：3 / 3 个（100.0%）\n"
              "最低八度：C2（按乐谱自动判断）\n"
              "落在本键上：1 个（33.3%）\n"
              "移动八度后演奏：0 个（0.0%）\n"
              "黑键改奏相邻的一个白键：0 个（0.0%）\n"
              "黑键同时演奏相邻的两个白键：2 个（66.7%）\n"
              "低于音域，不演奏：0 个（0.0%）\n"
              "高于音域，不演奏：0 个（0.0%）\n"
              "黑键不演奏：0 个（0.0%）\n"
              "声道 1：音符 3 个，演奏 3 个\n"
              "音轨 1：音符 3 个，演奏 3 个，声道 1\n"
              "建议移调 -1 个半音：落在本键上的音符 100.0%（现在 33.3%）\n"
              "每秒读取 60 次按键的游戏漏掉的敲击（共 5 次）：不设 frame_ms 时约 1 次（20.0%），"
              "frame_ms 为 17 时约 0 次（0.0%）\n");
    EXPECT_FALSE(fs::exists(configure()));

    write_file(configure(), R"({"auto_transpose": 1, "transpose": 12, "play_percussion": 0, )"
                            R"("speed_percent": 50})");
    Ended tuned = run({"--check", "midi/sharp.mid", "midi/曲.mid"});
    EXPECT_EQ(tuned.status, 0);
    EXPECT_NE(tuned.out.find("文件：midi/sharp.mid\n"
                             "时长：0:02\n"
                             "演奏的音符：3 / 3 个（100.0%）\n"
                             "最低八度：C3（按乐谱自动判断）\n"
                             "移调：+11 个半音（自动移调 -1）\n"
                             "速度：原速的 50%\n"
                             "落在本键上：3 个（100.0%）\n"),
              std::string::npos)
        << tuned.out;
    EXPECT_NE(tuned.out.find("打击乐声道不演奏：2 个（28.6%）\n"), std::string::npos) << tuned.out;
    EXPECT_NE(tuned.out.find("声道 10（打击乐）：音符 2 个，演奏 0 个\n"), std::string::npos);
    EXPECT_EQ(tuned.out.find("建议移调"), std::string::npos) << tuned.out;
}

// A track-name meta event at tick 0.
std::string named(const std::string& name) {
    return event(0, {0xFF, 0x03, static_cast<int>(name.size())}) + name;
}

TEST_F(CommandOptions, CheckWithChosenChannelsAndTracksCountsTheChosenNotes) {
    // A conductor track, a melody on channels 1 and 2, a bass on channel 3, drums. The melody
    // repeats E4 with no gap, as melodies do.
    write_file(midi() / "parts.mid",
               smf({track({named("Tempo")}),
                    track({named("Melody"), note_on(0, 64), note_off(100, 64), note_on(0, 64),
                           note_off(100, 64), note_on(0, 67, 64, 1), note_off(100, 67, 1)}),
                    track({named("Bass"), note_on(0, 48, 64, 2), note_on(0, 43, 64, 2)}),
                    track({note_on(0, 36, 64, 9)})},
                   1, 500));
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;  // each a whole line of the block, in order
    };
    const Case cases[] = {
        {"every note",
         R"({"lowest_pitch_name": 4})",
         {"演奏的音符：6 / 6 个（100.0%）", "声道 1：音符 2 个，演奏 2 个",
          "声道 2：音符 1 个，演奏 1 个", "声道 3：音符 2 个，演奏 2 个",
          "声道 10（打击乐）：音符 1 个，演奏 1 个", "音轨 1「Tempo」：没有音符",
          "音轨 2「Melody」：音符 3 个，演奏 3 个，声道 1、2",
          "音轨 3「Bass」：音符 2 个，演奏 2 个，声道 3", "音轨 4：音符 1 个，演奏 1 个，声道 10",
          // z struck twice at 0 (C3 and C2), c again at 100, b again at 200 (G2, then G4).
          "每秒读取 60 次按键的游戏漏掉的敲击（共 6 次）：不设 frame_ms 时约 3 次（50.0%），"
          "frame_ms 为 17 时约 0 次（0.0%）"}},
        {"the melody's track and channel 1, with a frame of its own",
         R"({"lowest_pitch_name": 4, "tracks": [2], "channels": [1], "frame_ms": 5})",
         {"演奏的音符：2 / 2 个（100.0%）", "只演奏声道：1", "只演奏音轨：2",
          "声道 1：音符 2 个，演奏 2 个", "声道 2：未选，音符 1 个", "声道 3：未选，音符 2 个",
          "声道 10（打击乐）：未选，音符 1 个", "音轨 1「Tempo」：没有音符",
          "音轨 2「Melody」：音符 2 个，演奏 2 个，未选声道的音符 1 个，声道 1、2",
          "音轨 3「Bass」：未选，音符 2 个，声道 3", "音轨 4：未选，音符 1 个，声道 10",
          "每秒读取 60 次按键的游戏漏掉的敲击（共 2 次）：不设 frame_ms 时约 1 次（50.0%），"
          "frame_ms 为 17 时约 0 次（0.0%），frame_ms 为 5 时（当前配置）约 1 次（35.0%）"}},
        {"channels of several tracks",
         R"({"lowest_pitch_name": 4, "channels": [3, 10], "play_percussion": 0, "frame_ms": 17})",
         {"演奏的音符：2 / 3 个（66.7%）", "只演奏声道：3、10", "打击乐声道不演奏：1 个（33.3%）",
          "声道 1：未选，音符 2 个", "声道 3：音符 2 个，演奏 2 个",
          "声道 10（打击乐）：音符 1 个，演奏 0 个",
          "音轨 2「Melody」：音符 0 个，演奏 0 个，未选声道的音符 3 个，声道 1、2",
          "每秒读取 60 次按键的游戏漏掉的敲击（共 2 次）：不设 frame_ms 时约 0 次（0.0%），"
          "frame_ms 为 17 时（当前配置）约 0 次（0.0%）"}},
    };
    for (const Case& c : cases) {
        write_file(configure(), c.file);
        Ended checked = run({"--check", "midi/parts.mid"});
        EXPECT_EQ(checked.status, 0) << c.what << checked.err;
        std::size_t from = 0;
        for (const std::string& line : c.lines) {
            std::size_t at = checked.out.find("\n" + line + "\n", from);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << line << "\n" << checked.out;
            from = at == std::string::npos ? from : at + 1;
        }
    }
}

// The major scale from `tonic`: seven note-ons at tick 0.
std::string scale_track(int tonic) {
    std::vector<std::string> events;
    for (int step : {0, 2, 4, 5, 7, 9, 11}) {
        events.push_back(note_on(0, tonic + step));
    }
    return track(events);
}

TEST_F(CommandOptions, PartsSplitsTheTracksAmongPlayersAfterTheReport) {
    // A conductor track, then C major, C# major and C major again: the two in C major go to
    // one player, the one in C# major to the other, a semitone down.
    write_file(midi() / "split.mid",
               smf({track({named("Tempo")}), scale_track(60), scale_track(61), scale_track(60)}));
    Ended split = run({"--check", "midi/split.mid", "--parts", "2"});
    EXPECT_EQ(split.status, 0) << split.err;
    // The split comes last, after the missed strikes' line.
    const std::string block =
        "）\n合奏分谱（2 人）：落在本键上的音符 21 / 21 个（100.0%）\n"
        "第 1 人：音轨 2、4，音符 14 个（66.7%），移调 0 个半音，最低八度 C2，"
        "落在本键上 14 个；配置 \"tracks\": [2, 4], \"transpose\": 0\n"
        "第 2 人：音轨 3，音符 7 个（33.3%），移调 -1 个半音，最低八度 C2，"
        "落在本键上 7 个；配置 \"tracks\": [3], \"transpose\": -1\n";
    EXPECT_EQ(split.out.rfind(block), split.out.size() - block.size()) << split.out;

    // Every file of midi/ when none is named; one with two tracks cannot go to three players.
    Ended three = run({"--check", "--parts", "3"});
    EXPECT_EQ(three.status, 0) << three.err;
    EXPECT_NE(three.out.find("文件：midi/曲.mid\n"), std::string::npos) << three.out;
    EXPECT_NE(three.out.find("\n合奏分谱（3 人）：有音符的音轨只有 2 个，不够分给每人一个\n"),
              std::string::npos)
        << three.out;
    EXPECT_NE(three.out.find("\n合奏分谱（3 人）：落在本键上的音符 21 / 21 个（100.0%）\n"),
              std::string::npos)
        << three.out;
    EXPECT_EQ(run({"--check", "midi/split.mid"}).out.find("合奏"), std::string::npos);
}

TEST_F(CommandOptions, KeysWritesTheStrikesDownWithoutADisplay) {
    write_file(configure(), R"({"lowest_pitch_name": 4, "speed_percent": 200})");
    write_file(midi() / "sharp.mid", sharp_tune);
    ChildOptions no_display;
    no_display.environment["DISPLAY"] = "";
    Ended keys = run({"--keys", "midi/曲.mid"}, no_display);
    EXPECT_EQ(keys.status, 0) << keys.err;
    EXPECT_EQ(keys.out, "0:00.000  z c c f g z\n");

    write_file(configure(), R"({"auto_transpose": 1, "lowest_pitch_name": 4})");
    keys = run({"--keys", "midi/sharp.mid"}, no_display);
    EXPECT_EQ(keys.status, 0) << keys.err;
    EXPECT_EQ(keys.out, "0:00.000  z\n0:00.250  x\n0:00.500  c\n");

    Ended broken = run({"--keys", "midi/missing.mid"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out.rfind("ERR:", 0), 0U) << broken.out;
    EXPECT_NE(broken.out.find("midi/missing.mid"), std::string::npos) << broken.out;
}

TEST_F(CommandOptions, HelpListsTheOptionsAndAWrongOneIsOneLineWithStatusTwo) {
    Ended help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--check", "--parts", "--keys", "--play", "--from", "--at", "--help"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--play"}, "--play 需要一个文件（用 Velmora --help 查看用法）\n"},
        {{"--play", "a.mid", "b.mid"}, "--play 需要一个文件（用 Velmora --help 查看用法）\n"},
        {{"--play", "a.mid", "--from"},
         "--from 需要一个时间，写成 分:秒 或 分:秒.毫秒（用 Velmora --help 查看用法）\n"},
        {{"--keys", "a.mid", "--from", "1:00", "--from", "1:00"},
         "--from 需要一个时间，写成 分:秒 或 分:秒.毫秒（用 Velmora --help 查看用法）\n"},
        {{"--play", "a.mid", "--at"},
         "--at 需要一个时刻，写成 时:分、时:分:秒 或 时:分:秒.毫秒（用 Velmora --help "
         "查看用法）\n"},
        {{"--play", "--at", "20:30", "a.mid", "--at", "20:31"},
         "--at 需要一个时刻，写成 时:分、时:分:秒 或 时:分:秒.毫秒（用 Velmora --help "
         "查看用法）\n"},
        {{"--keys", "a.mid", "--at", "20:30"},
         "--keys 需要一个文件（用 Velmora --help 查看用法）\n"},
        {{"midi/曲.mid"}, "未知的选项：midi/曲.mid（用 Velmora --help 查看用法）\n"},
        {{"--keys"}, "--keys 需要一个文件（用 Velmora --help 查看用法）\n"},
        {{"--keys", "a.mid", "b.mid"}, "--keys 需要一个文件（用 Velmora --help 查看用法）\n"},
        {{"--help", "--check"}, "--help 不带参数（用 Velmora --help 查看用法）\n"},
        {{"--check", "a.mid", "--parts"},
         "--parts 需要一个合奏人数（写成从 2 到 8 的整数）（用 Velmora --help 查看用法）\n"},
        {{"--check", "--parts", "2", "a.mid", "--parts", "3"},
         "--parts 需要一个合奏人数（写成从 2 到 8 的整数）（用 Velmora --help 查看用法）\n"},
        {{"--check", "--parts", "1", "a.mid"},
         "--parts 的人数无效：1（写成从 2 到 8 的整数）（用 Velmora --help 查看用法）\n"},
        {{"--check", "a.mid", "--parts", "九"},
         "--parts 的人数无效：九（写成从 2 到 8 的整数）（用 Velmora --help 查看用法）\n"},
    };
    for (const Case& c : cases) {
        Ended wrong = run(c.arguments);
        EXPECT_EQ(wrong.status, 2) << c.error;
        EXPECT_EQ(wrong.err, c.error);
        EXPECT_EQ(wrong.out, "");
    }
    EXPECT_FALSE(fs::exists(configure()));
}

TEST_F(CommandOptions, FromTakesMinutesSecondsAndMillisecondsAndNothingElse) {
    constexpr int played = 0;
    constexpr int past_end = 1;  // 曲.mid ends at 1:30.5
    constexpr int wrong = 2;
    struct Case {
        std::string time;
        int status;
        std::string shown;  // as the refusal past the end writes it
    };
    const Case cases[] = {
        {"0:00", played},
        {"0:05", played},
        {"12:59.5", past_end, "12:59.500"},
        {"1:00.250", played},
        {"100:00", past_end, "100:00"},
        {"0:5", wrong},
        {"0:60", wrong},
        {"1:00.", wrong},
        {"1:00.2500", wrong},
        {"-1:00", wrong},
        {":30", wrong},
        {"1:00 ", wrong},
        {"1.5", wrong},
        {"１:００", wrong},
        {"", wrong},
    };
    for (const Case& c : cases) {
        Ended keys = run({"--keys", "midi/曲.mid", "--from", c.time});
        EXPECT_EQ(keys.status, c.status) << c.time << ": " << keys.err;
        if (c.status == past_end) {
            EXPECT_EQ(keys.out,
                      "ERR:开始时刻 " + c.shown + " 在乐曲结尾之后（乐曲时长 1:30.500）\n");
        }
        if (c.status == wrong) {
            EXPECT_EQ(keys.err, "--from 的时间无效：" + c.time +
                                    "（写成 分:秒 或 分:秒.毫秒，如 1:05.250）"
                                    "（用 Velmora --help 查看用法）\n");
        }
    }
}

// Every time of day that is one is past at its start, but in the day's first moment: refused
// with the time now and status 1, before the file is looked at; any other text has status 2.
TEST_F(CommandOptions, AtTakesATimeOfDayAndRefusesAPastOneWithTheTimeNow) {
    struct Case {
        std::string time;
        std::string moment;  // as the refusal writes it; empty for a text that is no time
    };
    const Case cases[] = {
        {"0:00", "00:00:00.000"},
        {"00:00:00", "00:00:00.000"},
        {"0:00:00.5", "00:00:00.500"},
        {"0:00:00.001", "00:00:00.001"},
        {"24:00", ""},
        {"0:60", ""},
        {"0:00:00.1234", ""},
        {"0.00", ""},
        {"", ""},
    };
    const std::regex now_written(R"(，现在是 \d\d:\d\d:\d\d\.\d\d\d\n)");
    for (const Case& c : cases) {
        Ended refused = run({"--play", "midi/missing.mid", "--at", c.time});
        if (c.moment.empty()) {
            EXPECT_EQ(refused.status, 2) << c.time;
            EXPECT_EQ(refused.err, "--at 的时刻无效：" + c.time +
                                       "（写成 时:分、时:分:秒 或 时:分:秒.毫秒，如 "
                                       "20:30:15.250）（用 Velmora --help 查看用法）\n");
            continue;
        }
        EXPECT_EQ(refused.status, 1) << c.time;
        const std::string start = "ERR:开始时刻已经过去：" + c.moment;
        EXPECT_EQ(refused.out.substr(0, start.size()), start) << refused.out;
        EXPECT_TRUE(std::regex_match(refused.out.substr(std::min(start.size(), refused.out.size())),
                                     now_written))
            << refused.out;
        EXPECT_EQ(refused.err, "");
    }
}

TEST_F(CommandOptions, CtrlCEndsTheCountdownOfATimedStart) {
    // Spawned programs keep an ignored Ctrl+C ignored; the user's shell would deliver it.
    std::signal(SIGINT, SIG_DFL);
    const SystemTime moment = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::system_clock::now() + std::chrono::minutes(1));
    if (moment_today(*parse_time_of_day(local_time_text(moment)),
                     std::chrono::system_clock::now()) != moment) {
        GTEST_SKIP() << "the moment a minute ahead falls on the next day";
    }
    ChildOptions options;
    options.working_directory = folder_.path();
    options.arguments = {"--play", "midi/曲.mid", "--at", local_time_text(moment)};
    ChildProcess velmora(VELMORA_CONSOLE, options);
    ASSERT_TRUE(velmora.wait_for_output("合奏倒计时：")) << velmora.output();
    EXPECT_EQ(velmora.stop(SIGINT), -SIGINT) << velmora.error_output();
    EXPECT_EQ(velmora.output().find("ERR:"), std::string::npos) << velmora.output();
}

TEST_F(CommandOptions, KeysFromAStartPointLeavesOutWhatComesBeforeAndKeepsTheTimes) {
    write_file(configure(), R"({"lowest_pitch_name": 4, "speed_percent": 200})");
    // At twice the speed the notes fall due at 0, 0.125, 0.250 and 0.375 s; E4 is held from
    // 0.125 s to 0.375 s.
    write_file(midi() / "run.mid",
               smf({track({note_on(0, 60), note_off(250, 60), note_on(0, 64), note_on(250, 65),
                           note_off(250, 64), note_on(0, 67)})},
                   1, 500));
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"--keys", "midi/run.mid"}, "0:00.000  z\n0:00.125  c\n0:00.250  v\n0:00.375  b\n"},
        {{"--keys", "midi/run.mid", "--from", "0:00.125"},
         "0:00.125  c\n0:00.250  v\n0:00.375  b\n"},
        {{"--keys", "--from", "0:00.2", "midi/run.mid"}, "0:00.250  v\n0:00.375  b\n"},
        // The last message at 0.375 s: a start there is the tune's end, and it strikes.
        {{"--keys", "midi/run.mid", "--from", "0:00.375"}, "0:00.375  b\n"},
    };
    for (const Case& c : cases) {
        Ended keys = run(c.arguments);
        EXPECT_EQ(keys.status, 0) << keys.err;
        EXPECT_EQ(keys.out, c.out) << c.arguments.back();
    }
}

TEST_F(CommandOptions, AStartPointPastTheTunesEndIsRefusedWithTheTunesLength) {
    write_file(configure(), R"({"speed_percent": 200})");
    write_file(midi() / "short.mid", sharp_tune);  // the last message at 0.75 s, at 200 % 0.375 s
    const std::string refused = "ERR:开始时刻 0:00.376 在乐曲结尾之后（乐曲时长 0:00.375）\n";
    Ended keys = run({"--keys", "midi/short.mid", "--from", "0:00.376"});
    EXPECT_EQ(keys.status, 1);
    EXPECT_EQ(keys.out, refused);
    Ended played = run({"--play", "midi/short.mid", "--from", "0:00.376"});
    EXPECT_EQ(played.status, 1) << played.err;
    EXPECT_EQ(played.out, refused);  // before the split line: nothing is played
    Ended far = run({"--keys", "midi/曲.mid", "--from", "9:00"});
    EXPECT_EQ(far.out, "ERR:开始时刻 9:00 在乐曲结尾之后（乐曲时长 0:45.250）\n");
}

TEST_F(CommandOptions, AChoiceOfChannelsOrTracksThatTakesNoNoteIsToldAndNotPlayed) {
    // 曲.mid: a melody on channel 1 in track 1, drums on channel 10 in track 2.
    struct Case {
        std::string configure;
        std::string why;  // empty: the choice takes a note
    };
    const Case cases[] = {
        {R"({"tracks": [9]})", "选定的音轨 9 中没有音符（乐曲共 2 个音轨）"},
        {R"({"channels": [2, 3]})", "选定的声道 2、3 中没有音符"},
        {R"({"tracks": [2], "channels": [1]})",
         "选定的音轨 2 中没有选定的声道 1 的音符（乐曲共 2 个音轨）"},
        {R"({"tunes": {"曲.mid": {"tracks": [3]}}})", "选定的音轨 3 中没有音符（乐曲共 2 个音轨）"},
        {R"({"tracks": [2], "channels": [10]})", ""},
        {R"({"tunes": {"other.mid": {"tracks": [3]}}})", ""},
    };
    for (const Case& c : cases) {
        write_file(configure(), c.configure);
        Ended checked = run({"--check", "midi/曲.mid"});
        EXPECT_EQ(checked.status, 0) << c.configure;
        Ended keys = run({"--keys", "midi/曲.mid"});
        Ended played = run({"--play", "midi/曲.mid", "--from", "1:30.500"});
        if (c.why.empty()) {
            EXPECT_EQ(checked.out.find("中没有"), std::string::npos) << checked.out;
            EXPECT_EQ(keys.status, 0) << c.configure;
            EXPECT_EQ(played.status, 0) << c.configure;
            continue;
        }
        // Said first in the block, and the strikes a game misses are none.
        EXPECT_EQ(checked.out.rfind("文件：midi/曲.mid\n" + c.why + "\n时长：1:31\n", 0), 0U)
            << checked.out;
        EXPECT_NE(checked.out.find("漏掉的敲击（共 0 次）"), std::string::npos) << checked.out;
        EXPECT_EQ(keys.status, 1) << c.configure;
        EXPECT_EQ(keys.out, "ERR:" + c.why + "\n");
        EXPECT_EQ(played.status, 1) << c.configure;
        EXPECT_EQ(played.out, "ERR:" + c.why + "\n");
    }
}

TEST_F(CommandOptions, ATunesOwnSettingsCountForThatTuneAloneInEveryOption) {
    write_file(midi() / "sharp.mid", sharp_tune);
    const std::string global = R"({"lowest_pitch_name": 4, )";
    auto outputs = [&](const std::string& file, const std::string& tune) {
        write_file(configure(), file);
        return std::vector<std::string>{run({"--keys", "midi/" + tune}).out,
                                        run({"--check", "midi/" + tune}).out};
    };
    // The tune's own transpose, speed and frame in place of the settings of their names.
    const auto own = outputs(global + R"("transpose": 5, "tunes": {"sharp.mid": )"
                                      R"({"transpose": -1, "speed_percent": 200, "frame_ms": 9}}})",
                             "sharp.mid");
    EXPECT_EQ(own, outputs(global + R"("transpose": -1, "speed_percent": 200, "frame_ms": 9})",
                           "sharp.mid"));
    EXPECT_EQ(own[0], "0:00.000  z\n0:00.125  x\n0:00.250  c\n");
    // Another tune plays with the settings as they stand.
    EXPECT_EQ(
        outputs(global + R"("transpose": 5, "tunes": {"sharp.mid": {"transpose": -1}}})", "曲.mid"),
        outputs(global + R"("transpose": 5})", "曲.mid"));
}

TEST_F(CommandOptions, PlayPlaysOneFileWithoutTheMenuAndEndsWithIt) {
    write_file(configure(), R"({"lowest_pitch_name": 4, "repeat_count": 2})");
    write_file(midi() / "short.mid", sharp_tune);
    Ended played = run({"--play", "midi/short.mid", "--from", "0:00.400"});
    EXPECT_EQ(played.status, 0) << played.err;
    // No banner, settings printout or menu; in a pipe no progress line either.
    EXPECT_EQ(played.out, split);
    EXPECT_EQ(played.err, "");

    struct Case {
        const char* what;
        std::string configure;
        std::vector<std::string> arguments;
        int status;
        std::string out_start;
        std::string err;
    };
    const Case cases[] = {
        {"a file that cannot be read", "{}", {"--play", "midi/missing.mid"}, 1, "ERR:", ""},
        {"a folder", "{}", {"--play", "midi"}, 1, "ERR:", ""},
        {"an unusable settings file",
         R"({"repeat_count": 101})",
         {"--play", "midi/short.mid"},
         1,
         "",
         "配置文件 " + configure().string() +
             " 有误：repeat_count 的值 101 无效（允许 0 到 100 之间的整数，0 "
             "为反复演奏直到停止）\n"},
    };
    for (const Case& c : cases) {
        write_file(configure(), c.configure);
        Ended failed = run(c.arguments);
        EXPECT_EQ(failed.status, c.status) << c.what;
        EXPECT_EQ(failed.out.rfind(c.out_start, 0), 0U) << c.what << ": " << failed.out;
        EXPECT_EQ(failed.out.find(split), std::string::npos) << c.what;
        EXPECT_EQ(failed.err, c.err) << c.what;
    }
}

TEST_F(CommandOptions, AnUnusableSettingsFileStopsTheCheckWithItsLine) {
    write_file(configure(), R"({"speed_percent": 1000})");
    Ended checked = run({"--check"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err,
              "配置文件 " + configure().string() +
                  " 有误：speed_percent 的值 1000 无效（允许 25 到 400 之间的整数）\n");
    EXPECT_EQ(read_file(configure()), R"({"speed_percent": 1000})");
}

TEST_F(CommandOptions, OptionsRunWithoutAdministratorRights) {
    // An ordinary user runs a copy in a folder that user may enter; without options the same
    // program would ask for elevation first.
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::copy_file(VELMORA_CONSOLE, folder_.path() / "Velmora");
    ChildOptions options;
    options.working_directory = folder_.path();
    options.arguments = {"--reuid=65534",  "--regid=65534",
                         "--clear-groups", (folder_.path() / "Velmora").string(),
                         "--keys",         "midi/曲.mid"};
    options.close_stdin = true;
    ChildProcess child("/usr/bin/setpriv", options);
    EXPECT_EQ(child.wait_exit(), 0) << child.error_output();
    EXPECT_EQ(child.output(), run({"--keys", "midi/曲.mid"}).out);
    EXPECT_NE(child.output(), "");
}

TEST_F(CommandOptions, MenuPlayPrintsTheShiftThatAutoTransposeChose) {
    write_file(configure(), R"({"auto_transpose": 1})");
    fs::remove(midi() / fs::u8path("曲.mid"));
    write_file(midi() / "sharp.mid", sharp_tune);
    ChildOptions options;
    options.working_directory = folder_.path();
    ChildProcess child(VELMORA_CONSOLE, options);
    ASSERT_TRUE(child.wait_for_output(prompt)) << child.output();
    EXPECT_NE(child.output().find("自动移调：按乐谱选择落在本键上的音符最多的移调\n"),
              std::string::npos);
    child.write_stdin("0\n");
    ASSERT_TRUE(child.wait_for_output(prompt, 2)) << child.output();
    EXPECT_NE(child.output().find(prompt + split + "自动移调：-1 个半音\n"), std::string::npos)
        << child.output();
}

}  // namespace
}  // namespace velmora::testing
