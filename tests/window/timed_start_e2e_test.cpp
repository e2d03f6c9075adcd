// A timed start of the real window edition beside a console edition, as two players start one
// tune together: the window's "定时开始…" chosen in a tune's menu with the mouse and answered
// with the keyboard (xdotool), the console's --at with the same moment, each typing into a key
// logger on an X server of its own. Their first strikes reach the servers within 2 ms of each
// other; both servers stamp events on the one monotonic clock of the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "moment_today.h"
#include "private_x_server.h"
#include "velmora/core/timing/clock_moment.h"
#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

using WindowTimedStartOnX11 = NeedsXDisplay;

const std::string tune_name = "合奏.mid";
// Time enough to choose the entry and answer the dialog through xdotool, and for the countdown
// to be shown before the lead-in, also in a sanitizer build on a busy machine.
constexpr auto moment_ahead = 15s;
constexpr std::int64_t tolerance_ms = 2;

// The server time of the first instrument key pressed in `events`; nothing without one.
std::optional<std::uint32_t> first_strike_ms(const std::vector<LoggerEvent>& events) {
    for (const LoggerEvent& event : events) {
        if (event.down && is_instrument_key(event.keycode)) {
            return event.server_ms;
        }
    }
    return std::nullopt;
}

TEST_F(WindowTimedStartOnX11, TheWindowAndTheConsoleStrikeTheirFirstNoteTogether) {
    if (program_on_path("Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb for the console's display";
    }
    const SystemTime moment = moment_ahead_today(moment_ahead);
    const std::string at = local_time_text(moment);
    const std::string tune = dense_tune(4, 200);

    KeyLoggerProcess logger;
    WindowEditionProcess window({{tune_name, tune}});
    ASSERT_FALSE(window.wait_for_main_window().empty()) << window.process().error_output();
    window.right_click_first_entry();
    // The menu's entries: "播放", then "定时开始…".
    shell("sleep 0.3; xdotool key Down Down Return");
    const std::string dialog = wait_for_window("^定时开始$");
    ASSERT_FALSE(dialog.empty()) << window.process().output();
    focus_window(dialog);
    shell("xdotool type --delay 20 '" + at + "'; xdotool key Return");
    ASSERT_TRUE(window.process().wait_for_output("开始演奏：" + tune_name + "\n"))
        << window.process().output();
    focus_window(logger.window());

    TemporaryFolder folder;
    write_file(folder.path() / "configure.json", e2e_settings());
    fs::create_directory(folder.path() / "midi");
    write_file(folder.path() / "midi" / fs::u8path(tune_name), tune);
    PrivateXServer server;
    ASSERT_NE(server.display(), "") << server.failure();
    ChildOptions on_server;
    on_server.environment = {{"DISPLAY", server.display()}};
    ChildProcess console_logger(KEY_LOGGER_PATH, on_server);
    ASSERT_TRUE(console_logger.wait_for_output("ready\n")) << console_logger.error_output();
    ChildOptions console_options = on_server;
    console_options.working_directory = folder.path();
    console_options.arguments = {"--play", "midi/" + tune_name, "--at", at};
    ChildProcess console(VELMORA_CONSOLE_PATH, console_options);

    EXPECT_EQ(console.wait_exit(30s), 0) << console.output() << console.error_output();
    ASSERT_TRUE(logger.wait_for_instrument_keys(8))
        << logger.process().output() << window.process().output();
    console_logger.close_stdin();
    ASSERT_EQ(console_logger.wait_exit(), 0);
    std::vector<LoggerEvent> console_events = logger_events(console_logger.output());
    std::optional<std::uint32_t> window_strike = first_strike_ms(logger.events());
    std::optional<std::uint32_t> console_strike = first_strike_ms(console_events);
    ASSERT_TRUE(window_strike && console_strike) << console_logger.output();
    const auto apart = static_cast<std::int32_t>(*window_strike - *console_strike);
    std::cout << "the window's first strike " << apart << " ms after the console's\n";
    EXPECT_LE(std::abs(apart), tolerance_ms);
    // Read on: what has been read so far may end just before the countdown's line.
    EXPECT_TRUE(window.process().wait_for_output("合奏倒计时：")) << window.process().output();

    window.press_escape();
    EXPECT_EQ(window.process().wait_exit(), 0) << window.process().error_output();
}

}  // namespace
}  // namespace velmora::testing
