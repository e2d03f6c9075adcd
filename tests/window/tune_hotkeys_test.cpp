// The tune hotkeys as a player presses them from another program: the real `Velmora` at its
// menu and with --play, and `Velmora（窗口版）`, playing into the key logger, the chords typed
// through XTEST (xdotool). Each tune strikes a key of its own, so the logger tells which one
// plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "midi_writer.h"
#include "velmora/platform/global_hotkey.h"
#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

const std::string hotkeys_setting = R"("tune_hotkeys": "ctrl+alt", "repeat_count": 0)";
const std::string prompt = "请输入文件前数字序号：";

// The tunes of midi/: a.mid strikes z (C4), b.mid x (D4), c.mid c (E4).
struct Tune {
    std::string name;
    int note;
    int keycode;
};
const std::vector<Tune> tunes = {{"a.mid", 60, 52}, {"b.mid", 62, 53}, {"c.mid", 64, 54}};

// `note` struck every 100 ms for 50 ms, `strikes` times.
std::string struck(int note, int strikes = 100) {
    MidiFileWriter file(0, 500);  // a tick is a millisecond
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, 500000);
    for (int i = 0; i < strikes; ++i) {
        track.note_on(i == 0 ? 0 : 50, 0, note, 80).note_off(50, 0, note);
    }
    track.end_of_track(0);
    std::vector<std::uint8_t> bytes = file.bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::pair<std::string, std::string>> tune_files() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const Tune& tune : tunes) {
        files.emplace_back(tune.name, struck(tune.note));
    }
    return files;
}

// The index of the file `name` in the listing, which is the order of the folder `midi` as the
// system gives it.
std::size_t listing_index(const std::filesystem::path& midi, const std::string& name) {
    std::size_t index = 0;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(midi)) {
        if (entry.path().filename() == name) {
            return index;
        }
        ++index;
    }
    throw std::runtime_error(name + " is not in " + midi.string());
}

// The tunes in the order of the listing.
std::vector<Tune> listed_tunes(const std::filesystem::path& midi) {
    std::vector<Tune> listed = tunes;
    std::sort(listed.begin(), listed.end(), [&midi](const Tune& left, const Tune& right) {
        return listing_index(midi, left.name) < listing_index(midi, right.name);
    });
    return listed;
}

// Presses the tune chord of the listing's entry `index` through XTEST.
void press_tune_chord(std::size_t index) {
    shell("xdotool key ctrl+alt+" + std::to_string((index + 1) % 10));
}

// The index of the first press of `keycode` that the logger logs from event `from` on, once
// it comes within 10 s.
std::optional<std::size_t> wait_for_strike(KeyLoggerProcess& logger, int keycode,
                                           std::size_t from) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        std::vector<LoggerEvent> events = logger.events();
        for (std::size_t i = from; i < events.size(); ++i) {
            if (events[i].down && events[i].keycode == keycode) {
                return i;
            }
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// How many presses of `keycode` the logger logs from event `from` on.
std::size_t strikes_of(KeyLoggerProcess& logger, int keycode, std::size_t from) {
    std::vector<LoggerEvent> events = logger.events();
    std::size_t count = 0;
    for (std::size_t i = from; i < events.size(); ++i) {
        count += events[i].down && events[i].keycode == keycode;
    }
    return count;
}

constexpr int keycode_alt_left = 64;
constexpr int keycode_digit_1 = 10;  // 2 … 9 and 0 follow it

// Presses the tune chord of the listing's entry `index` on keyboard `device`, as press_keys_on
// does.
void press_tune_chord_on(std::uint16_t device, std::size_t index) {
    const int digit = keycode_digit_1 + static_cast<int>(index);
    press_keys_on(device, {{keycode_control_left, true},
                           {keycode_alt_left, true},
                           {digit, true},
                           {digit, false},
                           {keycode_alt_left, false},
                           {keycode_control_left, false}});
}

class TuneHotkeys : public NeedsXDisplay {
protected:
    void SetUp() override {
        NeedsXDisplay::SetUp();
        // Spawned programs keep an ignored Ctrl+C ignored; the user's shell would deliver it.
        std::signal(SIGINT, SIG_DFL);
    }

    void TearDown() override {
        if (!IsSkipped()) {
            release_keys_left_down();
        }
    }

    // The console edition in a folder of its own with `settings` and `files` (name, bytes) in
    // midi/, run with `arguments`: none for the menu.
    std::unique_ptr<ChildProcess> start_console(
        const std::string& settings, const std::vector<std::string>& arguments = {},
        const std::vector<std::pair<std::string, std::string>>& files = tune_files()) {
        write_file(folder_.path() / "configure.json", settings);
        std::filesystem::create_directories(folder_.path() / "midi");
        for (const auto& [name, bytes] : files) {
            write_file(folder_.path() / "midi" / name, bytes);
        }
        ChildOptions options;
        options.working_directory = folder_.path();
        options.arguments = arguments;
        return std::make_unique<ChildProcess>(VELMORA_CONSOLE_PATH, options);
    }

    std::filesystem::path midi() const { return folder_.path() / "midi"; }

    TemporaryFolder folder_;
};

TEST_F(TuneHotkeys, ConsoleEditionPlaysTheChosenTuneAtTheMenuAndInPlaceOfTheOneThatPlays) {
    KeyLoggerProcess logger;
    std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(hotkeys_setting));
    ASSERT_TRUE(velmora->wait_for_output(prompt)) << velmora->output();
    const std::vector<Tune> tunes = listed_tunes(folder_.path() / "midi");

    shell("xdotool key ctrl+alt+2");
    std::optional<std::size_t> second = wait_for_strike(logger, tunes[1].keycode, 0);
    ASSERT_TRUE(second) << velmora->output();

    // A press during the play ends it and plays its own tune instead, for ever.
    shell("xdotool key ctrl+alt+1");
    ASSERT_TRUE(velmora->wait_for_output("停止演奏！")) << velmora->output();
    std::optional<std::size_t> first = wait_for_strike(logger, tunes[0].keycode, *second);
    take_in_output(*velmora);
    ASSERT_TRUE(first) << velmora->output() << logger.process().output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(strikes_of(logger, tunes[1].keycode, *first), 0U) << "the tune before went on";

    // The stop chord ends it and the menu comes back, which still takes a typed answer.
    press_stop_chord();
    ASSERT_TRUE(velmora->wait_for_output("停止演奏！", 2)) << velmora->output();
    ASSERT_TRUE(velmora->wait_for_output(prompt, 2)) << velmora->output();
    velmora->write_stdin("2\n");
    ASSERT_TRUE(wait_for_strike(logger, tunes[2].keycode, 0)) << velmora->output();

    // A digit beyond the listing chooses nothing.
    std::size_t before_nothing = logger.events().size();
    shell("xdotool key ctrl+alt+9");
    std::this_thread::sleep_for(500ms);
    EXPECT_GT(strikes_of(logger, tunes[2].keycode, before_nothing), 0U)
        << "the third tune was ended";

    EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{});
}

// A player's own keyboard beside the one of XTEST: another keyboard of the core master, and
// the keyboard of a second master (a second seat), whose modifiers XKB does not report.
TEST_F(TuneHotkeys, ConsoleEditionTakesTheChordsOfASecondKeyboardAtTheMenuAndDuringAPlay) {
    std::vector<std::pair<std::string, std::uint16_t>> keyboards;
    if (std::optional<std::uint16_t> keyboard = second_keyboard()) {
        keyboards.emplace_back("another keyboard of the core master", *keyboard);
    }
    SecondMasterDevice second_master;
    keyboards.emplace_back("the keyboard of a second master", second_master.xtest_keyboard());
    KeyLoggerProcess logger;
    for (const auto& [kind, device] : keyboards) {
        SCOPED_TRACE(kind);
        std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(hotkeys_setting));
        ASSERT_TRUE(velmora->wait_for_output(prompt)) << velmora->output();
        const std::vector<Tune> tunes = listed_tunes(midi());
        const std::size_t from = logger.events().size();

        press_tune_chord_on(device, 1);
        std::optional<std::size_t> second = wait_for_strike(logger, tunes[1].keycode, from);
        ASSERT_TRUE(second) << velmora->output();
        press_tune_chord_on(device, 0);
        std::optional<std::size_t> first = wait_for_strike(logger, tunes[0].keycode, *second);
        ASSERT_TRUE(first) << velmora->output();
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(strikes_of(logger, tunes[1].keycode, *first), 0U) << "the tune before went on";
        EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
    }
}

TEST_F(TuneHotkeys, ConsoleEditionWorksWithoutAChordThatAnotherProgramHolds) {
    platform::GlobalHotkey other_program;
    platform::HotkeyOutcome taken =
        other_program.register_chord({"control", "alt", "3"}, [](const std::string&) {});
    ASSERT_TRUE(taken.ok()) << taken.reason();
    KeyLoggerProcess logger;
    std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(hotkeys_setting));
    ASSERT_TRUE(velmora->wait_for_output(prompt)) << velmora->output();
    const std::vector<Tune> tunes = listed_tunes(folder_.path() / "midi");
    EXPECT_NE(velmora->output().find("热键设置冲突\n组合键“control+alt+3”"), std::string::npos)
        << velmora->output();
    shell("xdotool key ctrl+alt+1");
    EXPECT_TRUE(wait_for_strike(logger, tunes[0].keycode, 0)) << velmora->output();
    EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
}

TEST_F(TuneHotkeys, PlayOptionPlaysTheChosenTuneInPlaceOfTheOneThatPlaysAndEndsAtTheStopChord) {
    KeyLoggerProcess logger;
    std::unique_ptr<ChildProcess> velmora =
        start_console(e2e_settings(hotkeys_setting), {"--play", "midi/" + tunes[0].name});
    std::optional<std::size_t> given = wait_for_strike(logger, tunes[0].keycode, 0);
    ASSERT_TRUE(given) << velmora->output();

    const std::size_t chosen = listing_index(midi(), tunes[1].name);
    press_tune_chord(chosen);
    ASSERT_TRUE(velmora->wait_for_output("停止演奏！")) << velmora->output();
    std::optional<std::size_t> replaced = wait_for_strike(logger, tunes[1].keycode, *given);
    ASSERT_TRUE(replaced) << velmora->output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(strikes_of(logger, tunes[0].keycode, *replaced), 0U) << "the tune before went on";

    // "repeat_count": 0 plays for ever: the stop chord ends the program as the file's end would.
    press_stop_chord();
    EXPECT_EQ(velmora->wait_exit(), 0) << velmora->output();
    EXPECT_EQ(count_of(velmora->output(), "停止演奏！\n"), 2) << velmora->output();
    EXPECT_EQ(velmora->output().find("ERR:"), std::string::npos) << velmora->output();
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{});
}

TEST_F(TuneHotkeys, PlayOptionEndsWhenTheChosenTuneEnds) {
    KeyLoggerProcess logger;
    constexpr int short_strikes = 5;
    std::unique_ptr<ChildProcess> velmora =
        start_console(e2e_settings(R"("tune_hotkeys": "ctrl+alt")"), {"--play", "midi/long.mid"},
                      {{"long.mid", struck(tunes[0].note, 600)},
                       {"short.mid", struck(tunes[1].note, short_strikes)}});
    std::optional<std::size_t> given = wait_for_strike(logger, tunes[0].keycode, 0);
    ASSERT_TRUE(given) << velmora->output();

    press_tune_chord(listing_index(midi(), "short.mid"));
    EXPECT_EQ(velmora->wait_exit(15s), 0) << velmora->output();
    std::optional<std::size_t> replaced = wait_for_strike(logger, tunes[1].keycode, *given);
    ASSERT_TRUE(replaced) << velmora->output();
    EXPECT_EQ(strikes_of(logger, tunes[1].keycode, *replaced), std::size_t{short_strikes});
    EXPECT_EQ(strikes_of(logger, tunes[0].keycode, *replaced), 0U) << "the tune before went on";
}

TEST_F(TuneHotkeys, PlayOptionWithoutAMidiFolderSaysSoAndPlaysItsFile) {
    KeyLoggerProcess logger;
    write_file(folder_.path() / "configure.json", e2e_settings(hotkeys_setting));
    write_file(folder_.path() / tunes[0].name, struck(tunes[0].note, 3));
    ChildOptions options;
    options.working_directory = folder_.path();
    options.arguments = {"--play", tunes[0].name};
    ChildProcess velmora(VELMORA_CONSOLE_PATH, options);
    ASSERT_TRUE(wait_for_strike(logger, tunes[0].keycode, 0)) << velmora.output();
    EXPECT_TRUE(velmora.wait_for_output("热键选曲不可用：找不到文件夹“midi/”\n"))
        << velmora.output();
    press_stop_chord();
    EXPECT_EQ(velmora.wait_exit(), 0) << velmora.output();
}

// Without the setting neither the menu nor --play holds a chord.
TEST_F(TuneHotkeys, WithoutTheSettingTheConsoleTakesNoChord) {
    KeyLoggerProcess logger;
    const std::vector<std::vector<std::string>> runs = {{}, {"--play", "midi/" + tunes[0].name}};
    for (const std::vector<std::string>& arguments : runs) {
        SCOPED_TRACE(arguments.empty() ? "the menu" : "--play");
        std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(), arguments);
        if (arguments.empty()) {
            ASSERT_TRUE(velmora->wait_for_output(prompt)) << velmora->output();
        } else {
            ASSERT_TRUE(wait_for_strike(logger, tunes[0].keycode, 0)) << velmora->output();
        }
        platform::GlobalHotkey other_program;
        for (const platform::HotkeyChord& chord : std::vector<platform::HotkeyChord>{
                 {"control", "alt", "1"}, {"control", "shift", "g"}}) {
            platform::HotkeyOutcome taken =
                other_program.register_chord(chord, [](const std::string&) {});
            EXPECT_TRUE(taken.ok()) << taken.reason();
        }
        EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
    }
}

TEST_F(TuneHotkeys, WindowEditionPlaysTheChosenTuneAsADoubleClickDoes) {
    KeyLoggerProcess logger;
    WindowEditionProcess velmora(tune_files(), hotkeys_setting);
    ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();
    focus_window(logger.window());
    const std::vector<Tune> tunes = listed_tunes(velmora.folder() / "midi");

    shell("xdotool key ctrl+alt+2");
    ASSERT_TRUE(velmora.process().wait_for_output("开始演奏：" + tunes[1].name + "\n"));
    std::optional<std::size_t> second = wait_for_strike(logger, tunes[1].keycode, 0);
    ASSERT_TRUE(second) << velmora.process().output();

    shell("xdotool key ctrl+alt+1");
    ASSERT_TRUE(velmora.process().wait_for_output("开始演奏：" + tunes[0].name + "\n"));
    std::optional<std::size_t> first = wait_for_strike(logger, tunes[0].keycode, *second);
    ASSERT_TRUE(first) << velmora.process().output();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(strikes_of(logger, tunes[1].keycode, *first), 0U) << "the tune before went on";

    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
}

// A warning box tells of the conflict as for the stop chord, its reason names the chord once
// the box is closed, and the other chords play their tunes.
TEST_F(TuneHotkeys, WindowEditionWarnsOfAChordThatAnotherProgramHoldsAndPlaysTheOthers) {
    platform::GlobalHotkey other_program;
    std::atomic<int> other_programs_presses{0};
    platform::HotkeyOutcome taken = other_program.register_chord(
        {"control", "alt", "2"},
        [&other_programs_presses](const std::string&) { ++other_programs_presses; });
    ASSERT_TRUE(taken.ok()) << taken.reason();
    KeyLoggerProcess logger;
    WindowEditionProcess velmora(tune_files(), hotkeys_setting);
    // The box's text is the window test's to check (play_window_test): here it comes, before
    // the window, and is closed as a player closes it.
    const std::string warning = wait_for_window("^警告$");
    ASSERT_FALSE(warning.empty()) << velmora.process().output();
    focus_window(warning);
    shell("xdotool key Return");
    EXPECT_TRUE(velmora.process().wait_for_output("组合键“control+alt+2”"))
        << velmora.process().output();
    ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();
    focus_window(logger.window());
    const std::vector<Tune> tunes = listed_tunes(velmora.folder() / "midi");

    for (std::size_t index : {std::size_t{0}, std::size_t{2}}) {
        press_tune_chord(index);
        EXPECT_TRUE(velmora.process().wait_for_output("开始演奏：" + tunes[index].name + "\n"))
            << velmora.process().output();
        EXPECT_TRUE(wait_for_strike(logger, tunes[index].keycode, 0)) << velmora.process().output();
    }
    // The held chord stays the other program's.
    press_tune_chord(1);
    std::this_thread::sleep_for(500ms);
    take_in_output(velmora.process());
    EXPECT_EQ(velmora.process().output().find("开始演奏：" + tunes[1].name), std::string::npos);
    EXPECT_EQ(other_programs_presses, 1);

    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
}

}  // namespace
}  // namespace velmora::testing
