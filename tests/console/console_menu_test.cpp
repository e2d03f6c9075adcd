// The console edition as its users run it: the real binary in a working folder of its own,
// driven through its standard input and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "smf_bytes.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const std::string header = "选择要打开的文件(热键对应前十个)：\n";
const std::string prompt = "请输入文件前数字序号：";

class ConsoleMenu : public ::testing::Test {
protected:
    void SetUp() override { write_file(folder_.path() / "configure.json", settings_file_text()); }

    ChildProcess start(ChildOptions options = {}) {
        options.working_directory = folder_.path();
        return ChildProcess(VELMORA_CONSOLE, options);
    }

    // The names in the order that the system lists the folder, as the menu must show them.
    std::vector<std::string> listing_order() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(midi())) {
            names.push_back(entry.path().filename().u8string());
        }
        return names;
    }

    std::string listing_block() const {
        std::string block;
        std::vector<std::string> names = listing_order();
        for (std::size_t i = 0; i < names.size(); ++i) {
            block += (i > 0 ? "\n" : "") + std::to_string(i) + "、" + names[i];
        }
        return block + "\n";
    }

    // What follows the settings printout, and each turn after an answer.
    std::string after_settings(const ChildProcess& child) const {
        const std::string& all = child.output();
        std::size_t start = all.find(header);
        return start == std::string::npos ? std::string() : all.substr(start);
    }

    fs::path midi() const { return folder_.path() / "midi"; }

    TemporaryFolder folder_;
};

TEST_F(ConsoleMenu, BannerAndSettingsComeFirst) {
    fs::create_directory(midi());
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output(prompt));
    const std::string& out = child.output();
    EXPECT_EQ(out.rfind("Velmora", 0), 0U);
    EXPECT_NE(out.find("\n世界线变动率：1.1.0.61745723\n"), std::string::npos);
    EXPECT_LT(out.find("当前配置："), out.find(header));
}

TEST_F(ConsoleMenu, AnswersPickEntriesByNumberOrFromTheEnd) {
    fs::create_directory(midi());
    // Distinct broken files, so that the failure names which entry was picked.
    for (const char* name : {"甲.mid", "乙.mid", "丙.mid", "丁.mid"}) {
        write_file(midi() / fs::u8path(name), "not midi");
    }
    std::vector<std::string> names = listing_order();
    struct Case {
        std::string answer;
        int expected;  // index into the listing, -1 when the turn fails before opening
    };
    const Case cases[] = {
        {"2", 2},    {"  2  ", 2}, {"+2", 2}, {"\uFF12", 2}, {"\u30002\u3000", 2},
        {"-1", 3},   {"-4", 0},    {"0", 0},  {"4", -1},     {"-5", -1},
        {"2.0", -1}, {"2a", -1},   {"", -1},  {"- 1", -1},
    };
    ChildProcess child = start();
    int turns = 1;
    for (const Case& c : cases) {
        ASSERT_TRUE(child.wait_for_output(prompt, turns)) << child.output();
        std::size_t before = child.output().size();
        child.write_stdin(c.answer + "\n");
        ++turns;
        ASSERT_TRUE(child.wait_for_output(prompt, turns)) << child.output();
        std::string turn = child.output().substr(before);
        std::size_t err = turn.find("ERR:");
        ASSERT_NE(err, std::string::npos) << turn;
        std::string err_line = turn.substr(err, turn.find('\n', err) - err);
        if (c.expected >= 0) {
            EXPECT_NE(err_line.find(names[static_cast<std::size_t>(c.expected)]), std::string::npos)
                << "answer \"" << c.answer << "\": " << err_line;
        } else {
            for (const std::string& name : names) {
                EXPECT_EQ(err_line.find(name), std::string::npos)
                    << "answer \"" << c.answer << "\": " << err_line;
            }
        }
        // A turn that fails before the play begins prints no split line, and the next turn
        // lists the folder again.
        EXPECT_EQ(turn.find(std::string(50, '_')), std::string::npos) << turn;
        EXPECT_NE(turn.find(header + listing_block() + prompt), std::string::npos) << turn;
    }
}

TEST_F(ConsoleMenu, SubFolderIsListedAndFailsWithoutSplitLine) {
    fs::create_directories(midi() / "子文件夹");
    write_file(midi() / "a.mid", one_note_tune());
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output(prompt));
    EXPECT_NE(child.output().find(header + listing_block() + prompt), std::string::npos);
    std::vector<std::string> names = listing_order();
    std::size_t sub = names[0] == "子文件夹" ? 0 : 1;
    std::size_t before = child.output().size();
    child.write_stdin(std::to_string(sub) + "\n");
    ASSERT_TRUE(child.wait_for_output(prompt, 2));
    std::string turn = child.output().substr(before);
    EXPECT_EQ(turn.rfind("ERR:", 0), 0U) << turn;
    EXPECT_NE(turn.find("子文件夹"), std::string::npos) << turn;
}

TEST_F(ConsoleMenu, EmptyFolderGivesOneEmptyLineAndEveryAnswerFails) {
    fs::create_directory(midi());
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output(prompt));
    EXPECT_EQ(after_settings(child), header + "\n" + prompt);
    child.write_stdin("0\n");
    ASSERT_TRUE(child.wait_for_output(prompt, 2));
    std::string turns = after_settings(child);
    std::size_t err = turns.find("ERR:");
    ASSERT_NE(err, std::string::npos);
    EXPECT_EQ(turns.substr(turns.find('\n', err) + 1), header + "\n" + prompt);
}

TEST_F(ConsoleMenu, MissingFolderFailsEveryTurnUntilItExists) {
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output("ERR:", 2));
    std::string turns = child.output().substr(child.output().find("ERR:"));
    EXPECT_EQ(turns.find(header), std::string::npos);  // no header, no listing, no prompt
    EXPECT_NE(turns.find("midi"), std::string::npos) << turns;
    fs::create_directory(midi());
    EXPECT_TRUE(child.wait_for_output(prompt));
}

// The same texts as the window edition's, from the one listing both use.
TEST_F(ConsoleMenu, AFolderThatCannotBeListedSaysWhy) {
    const std::pair<bool, std::string> cases[] = {
        {false, "ERR:找不到文件夹“midi/”\n"},
        {true, "ERR:“midi”不是文件夹\n"},
    };
    for (const auto& [plain_file, expected] : cases) {
        fs::remove_all(midi());
        if (plain_file) {
            write_file(midi(), "not a folder");
        }
        ChildProcess child = start();
        EXPECT_TRUE(child.wait_for_output(expected)) << child.output();
    }
}

TEST_F(ConsoleMenu, EndedInputFailsTheTurnAfterThePrompt) {
    fs::create_directory(midi());
    write_file(midi() / "a.mid", one_note_tune());
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output(prompt));
    child.close_stdin();
    ASSERT_TRUE(child.wait_for_output("ERR:", 2));
    std::string turns = after_settings(child);
    EXPECT_EQ(turns.rfind(header + listing_block() + prompt, 0), 0U) << turns;
}

TEST_F(ConsoleMenu, NoInputAtAllShowsNoPrompt) {
    fs::create_directory(midi());
    ChildOptions options;
    options.close_stdin = true;
    ChildProcess child = start(options);
    ASSERT_TRUE(child.wait_for_output("ERR:", 2));
    EXPECT_EQ(child.output().find(prompt), std::string::npos);
    EXPECT_NE(child.output().find(header), std::string::npos);
}

// A real play needs an X display to type on; CI gives one (Xvfb).
TEST_F(ConsoleMenu, AfterAPlayTheNextTurnListsTheFolderAfresh) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    fs::create_directory(midi());
    write_file(midi() / fs::u8path("小曲.mid"), one_note_tune());
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output(prompt));
    std::size_t before = child.output().size();
    child.write_stdin("0\n");
    ASSERT_TRUE(child.wait_for_output(std::string(50, '_') + "\n", 3));  // two around settings
    write_file(midi() / "后来.mid", one_note_tune());                    // added during the play
    ASSERT_TRUE(child.wait_for_output(prompt, 2)) << child.output();
    std::string turn = child.output().substr(before);
    EXPECT_EQ(turn, std::string(50, '_') + "\n" + header + listing_block() + prompt);
    EXPECT_EQ(child.output().find("ERR:"), std::string::npos) << child.output();
}

// Started with its output or its error output closed (`>&-`, `2>&-`), the program still reads
// its answers and plays: what it prints goes nowhere. The keys that reach a focused window
// show the plays, since no text may.
TEST_F(ConsoleMenu, ClosedOutputOrErrorStillReadsAnswersAndPlays) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    fs::create_directory(midi());
    write_file(midi() / "a.mid", one_note_tune());
    // The octave analysis puts the tune's one octave, 4, on the top row: C4 is q.
    const KeyStroke q_released{false, 24};
    for (bool close_stdout : {true, false}) {
        const std::string what = close_stdout ? "stdout closed" : "stderr closed";
        X11KeyLogger logger;
        ChildOptions options;
        options.close_stdout = close_stdout;
        options.close_stderr = !close_stdout;
        ChildProcess child = start(options);
        child.write_stdin("0\n0\n");
        for (int plays = 1; plays <= 2; ++plays) {
            std::vector<LoggedKey> keys =
                logger.wait_for_events(2 * plays, std::chrono::seconds(10));
            ASSERT_EQ(strokes_of(keys).size(), 2U * plays) << what << ", play " << plays;
            EXPECT_EQ(strokes_of(keys).back(), q_released) << what << ", play " << plays;
        }
        if (!close_stdout) {
            ASSERT_TRUE(child.wait_for_output(prompt, 3)) << child.output();
            EXPECT_EQ(count_of(child.output(), std::string(50, '_') + "\n"), 2 + 2);
            EXPECT_EQ(child.output().find("ERR:"), std::string::npos) << child.output();
        }
        EXPECT_EQ(child.stop(SIGKILL), -SIGKILL);
    }
}

// A tune's own settings in configure.json count for the menu's plays of that tune alone.
TEST_F(ConsoleMenu, ATunesOwnSettingsPlayThatTuneFromTheMenu) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    std::string settings = settings_file_text();
    settings.insert(settings.size() - 1,
                    R"(, "tunes": {"a.mid": {"transpose": 2, "repeat_count": 2}})");
    write_file(folder_.path() / "configure.json", settings);
    fs::create_directory(midi());
    write_file(midi() / "a.mid", one_note_tune());
    write_file(midi() / "b.mid", one_note_tune());
    const std::vector<std::string> names = listing_order();
    auto number_of = [&](const std::string& name) {
        return std::to_string(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // The analysis puts the tune's one octave, 4, on the top row: C4 is q, D4 is w.
    const KeyStroke q_down{true, 24};
    const KeyStroke w_down{true, 25};
    X11KeyLogger logger;
    ChildProcess child = start();
    ASSERT_TRUE(child.wait_for_output(prompt)) << child.output();
    EXPECT_NE(child.output().find("\n乐曲「a.mid」的设置：移调（半音）：2；每首乐曲演奏次数：2\n"),
              std::string::npos)
        << child.output();
    child.write_stdin(number_of("a.mid") + "\n" + number_of("b.mid") + "\n");
    const std::vector<KeyStroke> strokes =
        strokes_of(logger.wait_for_events(6, std::chrono::seconds(15)));
    ASSERT_EQ(strokes.size(), 6U);
    EXPECT_EQ(strokes[0], w_down);
    EXPECT_EQ(strokes[2], w_down);  // twice: the tune's own repeat_count
    EXPECT_EQ(strokes[4], q_down);  // the other tune as the settings stand
    EXPECT_EQ(child.stop(SIGKILL), -SIGKILL);
}

}  // namespace
}  // namespace velmora::testing
