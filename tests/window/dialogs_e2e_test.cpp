// The window's dialogs as a user opens them in the real `Velmora（窗口版）` on X: a right-click
// on a tune, "检查…", the picture saved through the file dialog; a right-click on the list's
// empty part, "设置…", a setting changed and saved, and the next play under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "default_settings.h"
#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace velmora::testing {
namespace {

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

using WindowDialogsOnX11 = NeedsXDisplay;

// The 8 bytes that every PNG file begins with.
const std::string png_signature = "\x89PNG\r\n\x1A\n";

// Takes a picture of `window` into the test's working folder, for a person to look at.
void take_screenshot(const std::string& window, const std::string& name) {
    shell("sleep 0.3; import -window " + window + " '" + name + "' 2>/dev/null");
}

TEST_F(WindowDialogsOnX11, CheckOfATuneSavesItsPictureAsPng) {
    WindowEditionProcess velmora({{"小调.mid", dense_tune(40, 100)}});
    ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();

    velmora.right_click_first_entry();
    // The menu of a tune: "播放", "定时开始…", "检查…", …
    shell("sleep 0.5; xdotool key Down Down Down Return");
    const std::string check = wait_for_window("^检查：小调.mid$");
    ASSERT_FALSE(check.empty()) << velmora.process().output();
    take_screenshot(check, "check_dialog_e2e.png");

    // From the table, Tab passes the players' number, "分配", the split's table and the
    // suggested transposition's button and reaches "保存图片…", and the file dialog asks where.
    // An ASCII name: xdotool types characters outside the keymap by remapping a key for each,
    // which a busy server can overtake.
    const std::filesystem::path saved = velmora.folder() / "check-picture.png";
    shell("xdotool key Tab Tab Tab Tab Tab space");
    ASSERT_FALSE(wait_for_window("^保存图片$").empty()) << velmora.process().output();
    shell("sleep 0.3; xdotool key ctrl+a; xdotool type --delay 10 '" + saved.u8string() +
          "'; xdotool key Return");
    ASSERT_TRUE(velmora.process().wait_for_output("图片已保存：" + saved.u8string() + "\n"))
        << velmora.process().output();
    EXPECT_EQ(read_file(saved).substr(0, png_signature.size()), png_signature);

    shell("xdotool key Escape");
    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
}

TEST_F(WindowDialogsOnX11, SettingsSavedInTheDialogAreInTheFileAndInForce) {
    KeyLoggerProcess logger;
    WindowEditionProcess velmora({{"小调.mid", dense_tune(40, 100)}});
    ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();

    velmora.right_click_below_the_entries();
    // The list's own menu: "刷新列表", "设置…".
    shell("sleep 0.5; xdotool key Up Return");
    const std::string settings = wait_for_window("^设置$");
    ASSERT_FALSE(settings.empty()) << velmora.process().output();
    take_screenshot(settings, "settings_dialog_e2e.png");
    // The first field is the lowest row's octave: C3 instead of C4, saved with Enter.
    shell("sleep 0.3; xdotool key ctrl+a; xdotool type 3; xdotool key Return");
    ASSERT_TRUE(velmora.process().wait_for_output("配置文件已保存\n"))
        << velmora.process().output();
    EXPECT_EQ(read_file(velmora.folder() / "configure.json"), settings_file_text(3));

    // The tune's C4 is now the middle row's a, no more the lowest row's z.
    velmora.double_click_first_entry();
    ASSERT_TRUE(velmora.process().wait_for_output("开始演奏：小调.mid\n"))
        << velmora.process().output();
    focus_window(logger.window());
    ASSERT_TRUE(logger.wait_for_instrument_keys(1)) << logger.process().output();
    constexpr int keycode_a = 38;
    for (const LoggerEvent& event : logger.events()) {
        if (is_instrument_key(event.keycode)) {
            EXPECT_EQ(event.keycode, keycode_a);
            break;
        }
    }

    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
}

}  // namespace
}  // namespace velmora::testing
