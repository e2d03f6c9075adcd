// The stop chord against its hardest case: its letter g is an instrument key that the real
// `Velmora（窗口版）` holds down at the X server for 150 ms of every 200 ms, so most chords come
// while g is down there. Each chord, typed at a random moment, must stop the play, and its g
// must never strike a note in the focused window (the key logger, standing in for the game).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "window_e2e_support.h"
#include "x11_display_fixture.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

constexpr int rounds = 50;
const std::string tune_name = "连击G.mid";
constexpr int tune_strikes = 300;  // a minute: every play is stopped long before its end
constexpr unsigned control_and_shift = 0x4 | 0x1;

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

class StopChordWhileGIsHeld : public NeedsXDisplay {
protected:
    // Plays and stops `rounds` times, the chord typed by `press_chord` at a random moment
    // of the g's cycle once the play strikes g.
    void stop_every_play(const std::function<void()>& press_chord);
};

// Where `text` comes in what `process` writes from byte `from` on, once it has come within
// `timeout`; npos when it has not.
std::size_t output_after(ChildProcess& process, const std::string& text, std::size_t from,
                         std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        take_in_output(process);
        std::size_t at = process.output().find(text, from);
        if (at != std::string::npos || std::chrono::steady_clock::now() > deadline) {
            return at;
        }
        std::this_thread::sleep_for(5ms);
    }
}

std::size_t g_strikes(const std::vector<LoggerEvent>& events) {
    std::size_t count = 0;
    for (const LoggerEvent& event : events) {
        count += event.down && event.keycode == keycode_g;
    }
    return count;
}

// Presses of g that came with Control and Shift held: the chord's g, since the player's own g
// with both held goes to the chord's grab. (With one of them held it may be the player's, struck
// between the chord's Control and its Shift.)
std::string g_with_modifiers(const std::vector<LoggerEvent>& events) {
    std::ostringstream found;
    for (const LoggerEvent& event : events) {
        if (event.down && event.keycode == keycode_g &&
            (event.modifiers & control_and_shift) == control_and_shift) {
            found << "g pressed at " << event.server_ms << " ms with state " << event.modifiers
                  << "\n";
        }
    }
    return found.str();
}

void StopChordWhileGIsHeld::stop_every_play(const std::function<void()>& press_chord) {
    KeyLoggerProcess logger;
    WindowEditionProcess velmora({{tune_name, tune_striking_g(tune_strikes)}});
    ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay_ms(0, 400);

    for (int round = 1; round <= rounds; ++round) {
        std::size_t strikes_before = g_strikes(logger.events());
        take_in_output(velmora.process());
        const std::size_t round_start = velmora.process().output().size();
        // A double click that a busy machine stretched into two clicks starts nothing.
        bool started = false;
        for (int attempt = 1; attempt <= 3 && !started; ++attempt) {
            velmora.double_click_first_entry();
            started = output_after(velmora.process(), "开始演奏：" + tune_name + "\n", round_start,
                                   5s) != std::string::npos;
        }
        ASSERT_TRUE(started) << "round " << round << "\n" << velmora.process().output();
        focus_window(logger.window());
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (g_strikes(logger.events()) == strikes_before &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_GT(g_strikes(logger.events()), strikes_before) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));

        take_in_output(velmora.process());
        const std::size_t chord_start = velmora.process().output().size();
        press_chord();
        std::size_t fired = output_after(velmora.process(), "按下的按键是stop\n", chord_start, 5s);
        ASSERT_NE(fired, std::string::npos) << "round " << round << ": the chord did not fire\n"
                                            << velmora.process().output();
        // Either stop text: "停止演奏！" at a message, "停止演奏！！" at a key of a chord.
        EXPECT_NE(output_after(velmora.process(), "\n停止演奏！", fired, 5s), std::string::npos)
            << "round " << round << ": no stop text\n"
            << velmora.process().output();
    }

    std::this_thread::sleep_for(300ms);
    take_in_output(velmora.process());
    // Once per press: no chord was taken twice.
    EXPECT_EQ(count_of(velmora.process().output(), "按下的按键是stop\n"), rounds);
    auto control_presses = [](const std::vector<LoggerEvent>& events) {
        std::size_t count = 0;
        for (const LoggerEvent& event : events) {
            count += event.down && event.keycode == keycode_control_left;
        }
        return count;
    };
    // The logger may lag behind on a busy machine.
    std::vector<LoggerEvent> events = logger.events();
    for (auto by = std::chrono::steady_clock::now() + 5s;
         control_presses(events) < static_cast<std::size_t>(rounds) &&
         std::chrono::steady_clock::now() < by;
         events = logger.events()) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(control_presses(events), static_cast<std::size_t>(rounds))
        << "the focused window should see each chord's Control";
    EXPECT_EQ(g_with_modifiers(events), "");

    velmora.press_escape();
    EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
}

TEST_F(StopChordWhileGIsHeld, TypedThroughXdotoolOnThePlayersOwnDevice) {
    stop_every_play(press_stop_chord);
}

TEST_F(StopChordWhileGIsHeld, TypedOnASecondKeyboard) {
    std::optional<std::uint16_t> keyboard = second_keyboard();
    if (!keyboard) {
        GTEST_SKIP() << "the display has no keyboard besides XTEST's";
    }
    stop_every_play([device = *keyboard] { press_stop_chord_on(device); });
}

}  // namespace
}  // namespace velmora::testing
