// The real window edition's tune menu on a real X display, as a player uses it: a right-click
// on the first entry, "从这首开始连续播放" chosen with the keyboard (xdotool), and both tunes
// typed into the key logger one after the other.
#include <gtest/gtest.h>

#include <string>

#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace velmora::testing {
namespace {

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

using WindowTuneMenuOnX11 = NeedsXDisplay;

TEST_F(WindowTuneMenuOnX11, PlayingTheListFromTheFirstEntryPlaysEveryTuneInTurn) {
    KeyLoggerProcess logger;
    WindowEditionProcess window({{"甲.mid", dense_tune(2, 200)}, {"乙.mid", dense_tune(3, 200)}});
    ASSERT_FALSE(window.wait_for_main_window().empty()) << window.process().error_output();
    window.right_click_first_entry();
    // The menu's entries: "播放", "定时开始…", "检查…", "从…开始播放…", "从这首开始连续播放".
    shell("sleep 0.3; xdotool key Down Down Down Down Down Return");
    ASSERT_TRUE(window.process().wait_for_output("　第 1 / 2 首\n")) << window.process().output();
    focus_window(logger.window());

    // The second begins once the first has ended: five notes in all.
    ASSERT_TRUE(window.process().wait_for_output("　第 2 / 2 首\n")) << window.process().output();
    ASSERT_TRUE(logger.wait_for_instrument_keys(10))
        << logger.process().output() << window.process().output();
    const std::string output = window.process().output();
    EXPECT_NE(output.find("开始演奏：甲.mid"), std::string::npos) << output;
    EXPECT_NE(output.find("开始演奏：乙.mid"), std::string::npos) << output;

    window.press_escape();
    EXPECT_EQ(window.process().wait_exit(), 0) << window.process().error_output();
}

}  // namespace
}  // namespace velmora::testing
