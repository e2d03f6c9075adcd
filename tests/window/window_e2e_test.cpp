// The window edition as a user runs it on Linux: the real `Velmora（窗口版）` plays into the
// focused window of another program, the key logger, and is stopped there by Ctrl+Shift+G.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "velmora/platform/global_hotkey.h"
#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// One note every 50 ms for a minute: a play that is still running when the test stops it.
const std::string dense_name = "密集.mid";
constexpr int dense_notes = 1200;
constexpr int dense_spacing_ms = 50;

// A play that had not been stopped would strike about 20 keys in this time.
constexpr std::uint32_t after_stop_ms = 1000;

const std::string exit_line = "退出了应用！！！\n";

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

using WindowEditionOnX11 = NeedsXDisplay;

// Instrument keys struck after server time `since_ms`. (Releases may follow a stop: the key
// layer lets go at the server of keys that the play left held.)
std::size_t strikes_after(const std::vector<LoggerEvent>& events, std::uint32_t since_ms) {
    std::size_t count = 0;
    for (const LoggerEvent& event : events) {
        count += event.down && is_instrument_key(event.keycode) && event.server_ms > since_ms;
    }
    return count;
}

// The server time of the last press of the chord's Shift that the focused window saw.
std::uint32_t chord_pressed_at(const std::vector<LoggerEvent>& events) {
    std::uint32_t at = 0;
    for (const LoggerEvent& event : events) {
        if (event.down && event.keycode == keycode_shift_left) {
            at = event.server_ms;
        }
    }
    return at;
}

TEST_F(WindowEditionOnX11, ChordStopsThePlayWhileAnotherWindowHasTheFocusAndEscQuits) {
    KeyLoggerProcess logger;
    WindowEditionProcess velmora({{dense_name, dense_tune(dense_notes, dense_spacing_ms)}});
    ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();

    velmora.double_click_first_entry();
    ASSERT_TRUE(velmora.process().wait_for_output("开始演奏：" + dense_name + "\n"))
        << velmora.process().output();
    focus_window(logger.window());
    ASSERT_TRUE(logger.wait_for_instrument_keys(10)) << logger.process().output();
    ASSERT_EQ(focused_window(), logger.window());

    press_stop_chord();
    ASSERT_TRUE(velmora.process().wait_for_output("按下的按键是stop\n"))
        << velmora.process().output();
    // The player stops itself at its next note, well within the grace period.
    EXPECT_TRUE(velmora.process().wait_for_output("\n停止演奏！\n")) << velmora.process().output();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_stop_ms));
    std::vector<LoggerEvent> events = logger.events();
    std::uint32_t chord_at = chord_pressed_at(events);
    ASSERT_NE(chord_at, 0U) << "the focused window saw no Shift of the chord";
    EXPECT_EQ(strikes_after(events, chord_at + 200), 0U) << logger.process().output();

    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
    const std::string& output = velmora.process().output();
    ASSERT_GE(output.size(), exit_line.size());
    EXPECT_EQ(output.substr(output.size() - exit_line.size()), exit_line) << output;
    EXPECT_EQ(output.find("ERR:"), std::string::npos) << output;
}

TEST_F(WindowEditionOnX11, ChordHeldByAnotherProgramWarnsAtStartAndAgainAtQuit) {
    platform::GlobalHotkey other_program;
    ASSERT_TRUE(
        other_program.register_chord({"control", "shift", "g"}, [](const std::string&) {}).ok());

    WindowEditionProcess velmora({{dense_name, dense_tune(20, dense_spacing_ms)}});
    std::string warning = wait_for_window("^警告$");
    ASSERT_FALSE(warning.empty()) << velmora.process().output();
    // The box comes before the main window, and its description only once it is closed.
    EXPECT_TRUE(shell("xdotool search --onlyvisible --name '^Velmora$'").empty());
    take_in_output(velmora.process());
    EXPECT_EQ(velmora.process().output().find("已被其他程序占用"), std::string::npos);
    focus_window(warning);
    shell("xdotool key Return");
    ASSERT_TRUE(velmora.process().wait_for_output("已被其他程序占用"))
        << velmora.process().output();
    ASSERT_FALSE(velmora.wait_for_main_window().empty());

    // Giving up a chord it never held fails too, and says so before the program ends.
    velmora.press_escape();
    warning = wait_for_window("^警告$");
    ASSERT_FALSE(warning.empty()) << velmora.process().output();
    focus_window(warning);
    shell("xdotool key Return");
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
    const std::string& output = velmora.process().output();
    std::size_t described = output.find("没有由本程序注册");
    ASSERT_NE(described, std::string::npos) << output;
    EXPECT_NE(output.find(exit_line, described), std::string::npos) << output;
}

TEST_F(WindowEditionOnX11, ClosingTheWindowDuringAPlayEndsItAndTheProcessCleanly) {
    KeyLoggerProcess logger;
    WindowEditionProcess velmora({{dense_name, dense_tune(dense_notes, dense_spacing_ms)}});
    ASSERT_FALSE(velmora.wait_for_main_window().empty());
    velmora.double_click_first_entry();
    focus_window(logger.window());
    ASSERT_TRUE(logger.wait_for_instrument_keys(10)) << logger.process().output();

    send_close_request(velmora.wait_for_main_window());
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
    std::size_t keys_at_exit = logger.events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(after_stop_ms));
    EXPECT_EQ(logger.events().size(), keys_at_exit) << logger.process().output();

    const std::string& errors = velmora.process().error_output();
    EXPECT_EQ(errors.find("QThread"), std::string::npos) << errors;
    EXPECT_EQ(velmora.process().output().find(exit_line), std::string::npos);
    // The chord went with the process.
    platform::GlobalHotkey next_program;
    EXPECT_TRUE(
        next_program.register_chord({"control", "shift", "g"}, [](const std::string&) {}).ok());
}

}  // namespace
}  // namespace velmora::testing
