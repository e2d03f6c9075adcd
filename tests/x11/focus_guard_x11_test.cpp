// The focus guard of a play, end to end under a real X server: the real console edition with
// "focus_guard": 1 before three windows of other programs that log their keys: the terminal
// it starts from, the game and a browser. The test moves the focus between them at random
// moments of the play, and no key-down may reach any window but the game's.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "midi_writer.h"
#include "moment_today.h"
#include "velmora/core/timing/clock_moment.h"
#include "x11_display_fixture.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// 500 ticks per quarter at 500000 µs per quarter: one tick is one millisecond.
constexpr std::uint16_t ticks_per_quarter = 500;
constexpr std::uint32_t us_per_quarter = 500000;
constexpr int tune_notes = 36;

// C4 … B4 with lowest_pitch_name 4: z … m, keycodes 52 … 58.
constexpr std::uint8_t white_keys[] = {60, 62, 64, 65, 67, 69, 71};
constexpr std::uint8_t first_keycode = 52;

// Notes of 100 ms with 50 ms between them, around the octave again and again: note i is due
// at 150 ms times i.
constexpr auto note_period = std::chrono::milliseconds(150);
void write_tune(const std::filesystem::path& path) {
    MidiFileWriter file(0, ticks_per_quarter);
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, us_per_quarter);
    for (int i = 0; i < tune_notes; ++i) {
        const std::uint8_t note = white_keys[i % 7];
        track.note_on(i == 0 ? 0 : 50, 0, note, 80).note_off(100, 0, note);
    }
    track.end_of_track(0);
    file.write(path);
}

// The tune's key-downs from its note `first` on.
std::vector<std::uint8_t> tune_key_downs(int first = 0) {
    std::vector<std::uint8_t> downs;
    for (int i = first; i < tune_notes; ++i) {
        downs.push_back(static_cast<std::uint8_t>(first_keycode + i % 7));
    }
    return downs;
}

class FocusGuardOnX11 : public KeysAtXDisplay {
protected:
    void SetUp() override {
        KeysAtXDisplay::SetUp();
        if (!display_is_ready()) {
            return;
        }
        std::string settings = settings_file_text(4);
        settings.insert(settings.rfind('}'), R"(, "focus_guard": 1)");
        write_file(folder_.path() / "configure.json", settings);
        write_tune(folder_.path() / "tune.mid");
        // Each logger takes the focus as it comes: the terminal, made last, has it at the
        // start.
        game_ = std::make_unique<X11KeyLogger>();
        browser_ = std::make_unique<X11KeyLogger>();
        terminal_ = std::make_unique<X11KeyLogger>();
    }

    // `more`: options after the file's.
    ChildProcess start_play(const std::vector<std::string>& more = {}) {
        ChildOptions options;
        options.working_directory = folder_.path();
        options.arguments = {"--play", "tune.mid"};
        options.arguments.insert(options.arguments.end(), more.begin(), more.end());
        return ChildProcess(VELMORA_CONSOLE_PATH, options);
    }

    TemporaryFolder folder_;
    std::unique_ptr<X11KeyLogger> game_;
    std::unique_ptr<X11KeyLogger> browser_;
    std::unique_ptr<X11KeyLogger> terminal_;
};

TEST_F(FocusGuardOnX11, KeyDownsReachOnlyTheGameWhereverTheFocusGoesAndWhenever) {
    ChildProcess velmora = start_play();
    ASSERT_TRUE(velmora.wait_for_output("请切换到游戏窗口")) << velmora.output();
    // Nothing is struck while the focus stays where the play began.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(key_downs(terminal_->events()), std::vector<std::uint8_t>{});
    give_focus(game_->window());

    std::mt19937 random(20261217);
    // Each stay in the game begins with the lead-in of 1 s, and a hold during it keeps what
    // was left of it: every third move comes in the lead-in, the others after it.
    std::uniform_int_distribution<int> in_lead_in_ms(50, 900);
    std::uniform_int_distribution<int> in_game_ms(1300, 2300);
    std::uniform_int_distribution<int> away_ms(1, 400);
    const xcb_window_t elsewhere[] = {browser_->window(), terminal_->window()};
    int moves = 0;
    auto stay_ms = [&] { return moves % 3 == 2 ? in_lead_in_ms(random) : in_game_ms(random); };
    while (!velmora.wait_exit(std::chrono::milliseconds(stay_ms()))) {
        give_focus(elsewhere[moves++ % 2]);
        std::this_thread::sleep_for(std::chrono::milliseconds(away_ms(random)));
        give_focus(game_->window());
        ASSERT_LT(moves, 60) << count_of(velmora.output(), "回到") << " "
                             << key_downs(game_->events()).size();
    }
    EXPECT_GE(moves, 5);
    EXPECT_NE(velmora.output().find("焦点离开游戏窗口，暂停演奏"), std::string::npos)
        << velmora.output();
    EXPECT_NE(velmora.output().find("回到游戏窗口，继续演奏"), std::string::npos)
        << velmora.output();
    EXPECT_EQ(velmora.output().find("ERR:"), std::string::npos) << velmora.output();

    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(key_downs(browser_->events()), std::vector<std::uint8_t>{});
    EXPECT_EQ(key_downs(terminal_->events()), std::vector<std::uint8_t>{});
    EXPECT_EQ(key_downs(game_->events()), tune_key_downs());
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";
}

// Players who started together stay together: a play with --at whose game is not in front at
// the moment strikes nothing until it is, then joins the tune where it stands by then.
TEST_F(FocusGuardOnX11, WithATimedStartTheGameBroughtInLateJoinsTheTuneWhereItStands) {
    const SystemTime moment = moment_ahead_today(3s);
    ChildProcess velmora = start_play({"--at", local_time_text(moment)});
    const auto back_after = 1s;
    std::this_thread::sleep_until(moment + back_after);
    EXPECT_TRUE(game_->events().empty());
    give_focus(game_->window());
    ASSERT_TRUE(velmora.wait_exit(10s)) << velmora.output();
    EXPECT_NE(velmora.output().find("请切换到游戏窗口"), std::string::npos) << velmora.output();
    EXPECT_EQ(velmora.output().find("ERR:"), std::string::npos) << velmora.output();

    std::this_thread::sleep_for(300ms);
    // The focus reaches the game a few milliseconds after the give: the first note due from
    // then on is the next after 1 s.
    const int first_after_back = static_cast<int>(back_after / note_period) + 1;
    EXPECT_EQ(key_downs(game_->events()), tune_key_downs(first_after_back));
    EXPECT_EQ(key_downs(browser_->events()), std::vector<std::uint8_t>{});
    EXPECT_EQ(key_downs(terminal_->events()), std::vector<std::uint8_t>{});
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";
}

TEST_F(FocusGuardOnX11, APlayThatNeverSeesTheGameStrikesNothing) {
    ChildProcess velmora = start_play();
    ASSERT_TRUE(velmora.wait_for_output("请切换到游戏窗口")) << velmora.output();
    // Longer than the tune: it would have ended by now.
    EXPECT_FALSE(velmora.wait_exit(7s)) << velmora.output();
    EXPECT_EQ(key_downs(terminal_->events()), std::vector<std::uint8_t>{});
    EXPECT_TRUE(game_->events().empty());
}

}  // namespace
}  // namespace velmora::testing
