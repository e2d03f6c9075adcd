// The focus guard of the window edition, end to end under a real X server: the real
// `Velmora（窗口版）` with "focus_guard": 1 plays from its list while the test moves the focus
// at random moments between the game, another program's window and Velmora's own. No key-down
// may reach any window but the game's.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "window_e2e_support.h"
#include "x11_display_fixture.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

const std::string tune_name = "tune.mid";
// One note every 150 ms on z x c v b (keycodes 52 … 56 with the lowest row at C4).
constexpr int tune_notes = 40;
constexpr int note_spacing_ms = 150;
constexpr std::uint8_t first_keycode = 52;

std::vector<std::uint8_t> tune_key_downs() {
    std::vector<std::uint8_t> downs;
    for (int i = 0; i < tune_notes; ++i) {
        downs.push_back(static_cast<std::uint8_t>(first_keycode + i % 5));
    }
    return downs;
}

using WindowFocusGuardOnX11 = KeysAtXDisplay;

TEST_F(WindowFocusGuardOnX11, KeyDownsReachOnlyTheGameWhereverTheFocusGoesAndWhenever) {
    if (!display_is_ready()) {
        return;
    }
    X11KeyLogger game;
    X11KeyLogger browser;
    WindowEditionProcess velmora({{tune_name, dense_tune(tune_notes, note_spacing_ms)}},
                                 R"("focus_guard": 1)");
    const std::string& main_window = velmora.wait_for_main_window();
    ASSERT_FALSE(main_window.empty()) << velmora.process().error_output();
    focus_window(main_window);
    velmora.double_click_first_entry();
    ASSERT_TRUE(velmora.process().wait_for_output("请切换到游戏窗口"))
        << velmora.process().output();
    // Nothing is struck while the focus stays where the play began.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(key_downs(game.events()), std::vector<std::uint8_t>{});
    give_focus(game.window());

    std::mt19937 random(20261218);
    // As in the console's test: every third move in the lead-in of 1 s, the others after it.
    std::uniform_int_distribution<int> in_lead_in_ms(50, 900);
    std::uniform_int_distribution<int> in_game_ms(1300, 2300);
    std::uniform_int_distribution<int> away_ms(1, 400);
    const xcb_window_t elsewhere[] = {browser.window(),
                                      static_cast<xcb_window_t>(std::stoul(main_window))};
    int moves = 0;
    auto stay_ms = [&] { return moves % 3 == 2 ? in_lead_in_ms(random) : in_game_ms(random); };
    while (key_downs(game.events()).size() < tune_notes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stay_ms()));
        give_focus(elsewhere[moves++ % 2]);
        std::this_thread::sleep_for(std::chrono::milliseconds(away_ms(random)));
        give_focus(game.window());
        ASSERT_LT(moves, 60) << key_downs(game.events()).size() << velmora.process().output();
    }
    EXPECT_GE(moves, 3);
    std::this_thread::sleep_for(300ms);
    take_in_output(velmora.process());
    const std::string& output = velmora.process().output();
    EXPECT_NE(output.find("焦点离开游戏窗口，暂停演奏"), std::string::npos) << output;
    EXPECT_NE(output.find("回到游戏窗口，继续演奏"), std::string::npos) << output;
    EXPECT_EQ(output.find("ERR:"), std::string::npos) << output;
    EXPECT_EQ(key_downs(browser.events()), std::vector<std::uint8_t>{});
    EXPECT_EQ(key_downs(game.events()), tune_key_downs());
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";

    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
}

}  // namespace
}  // namespace velmora::testing
