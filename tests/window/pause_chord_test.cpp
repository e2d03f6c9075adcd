// The pause chord as a player presses it while the game has the focus: the real `Velmora`
// (--play) and `Velmora（窗口版）` playing into the key logger, the chord typed through XTEST
// (xdotool) and on a second keyboard. A pause lets the held key go, strikes nothing until the
// chord comes again, then the play goes on after a lead-in of 1 s without striking the held
// key again.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "midi_writer.h"
#include "velmora/platform/global_hotkey.h"
#include "window_e2e_support.h"
#include "x11_display_fixture.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

const auto* const display_kept_alive =
    ::testing::AddGlobalTestEnvironment(new DisplayKeptAliveForAllTests);

const std::string pause_setting = R"("pause_chord": "ctrl+shift+p")";
const std::string tune_name = "held.mid";
constexpr int keycode_p = 33;
constexpr int keycode_z = 52;  // scan code 0x2C + 8: C4 with the lowest row at C4

// C4 (z) held from the start to the end; D4 (x) struck every 100 ms for 50 ms, `strikes`
// times.
std::string held_and_struck(int strikes) {
    MidiFileWriter file(0, 500);  // a tick is a millisecond
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, 500000).note_on(0, 0, 60, 80);
    for (int i = 0; i < strikes; ++i) {
        track.note_on(i == 0 ? 0 : 50, 0, 62, 80).note_off(50, 0, 62);
    }
    track.note_off(0, 0, 60).end_of_track(0);
    std::vector<std::uint8_t> bytes = file.bytes();
    return std::string(bytes.begin(), bytes.end());
}

void press_pause_chord() {
    shell("xdotool key ctrl+shift+p");
}

void press_pause_chord_on(std::uint16_t device) {
    press_keys_on(device, {{keycode_control_left, true},
                           {keycode_shift_left, true},
                           {keycode_p, true},
                           {keycode_p, false},
                           {keycode_shift_left, false},
                           {keycode_control_left, false}});
}

// Whether `text` comes in what `process` writes from byte `from` on within `timeout`.
bool output_after(ChildProcess& process, const std::string& text, std::size_t from,
                  std::chrono::milliseconds timeout = 5s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        take_in_output(process);
        if (process.output().find(text, from) != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

std::size_t instrument_presses(const std::vector<LoggerEvent>& events) {
    std::size_t count = 0;
    for (const LoggerEvent& event : events) {
        count += event.down && is_instrument_key(event.keycode);
    }
    return count;
}

// Pauses the play that `velmora` strikes into `logger` and lets it go on, each time with
// `press_chord`, and checks what the game sees.
void pause_and_resume(ChildProcess& velmora, KeyLoggerProcess& logger,
                      const std::function<void()>& press_chord) {
    ASSERT_TRUE(logger.wait_for_instrument_keys(6)) << velmora.output();
    take_in_output(velmora);
    std::size_t from = velmora.output().size();
    press_chord();
    ASSERT_TRUE(output_after(velmora, "暂停演奏\n", from)) << velmora.output();

    std::this_thread::sleep_for(300ms);
    std::vector<LoggerEvent> at_pause = logger.events();
    // Let go at the X server.
    for (std::uint8_t keycode : keys_down_at_server()) {
        EXPECT_FALSE(is_instrument_key(keycode)) << "key " << int{keycode} << " stayed down";
    }
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(instrument_presses(logger.events()), instrument_presses(at_pause))
        << "a key was struck during the pause";

    take_in_output(velmora);
    from = velmora.output().size();
    press_chord();
    ASSERT_TRUE(output_after(velmora, "继续演奏\n", from)) << velmora.output();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    std::vector<LoggerEvent> events = logger.events();
    while (instrument_presses(events) == instrument_presses(at_pause) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        events = logger.events();
    }
    ASSERT_GT(instrument_presses(events), instrument_presses(at_pause)) << "the play did not go on";

    // The resuming chord's Control reaches the focused logger before its P fires the chord.
    std::optional<std::uint32_t> chord_ms;
    std::optional<std::uint32_t> first_strike_ms;
    std::size_t z_presses = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LoggerEvent& event = events[i];
        z_presses += event.down && event.keycode == keycode_z;
        if (i >= at_pause.size() && event.down && event.keycode == keycode_control_left) {
            chord_ms = event.server_ms;
        }
        if (chord_ms && !first_strike_ms && event.down && is_instrument_key(event.keycode)) {
            first_strike_ms = event.server_ms;
        }
    }
    ASSERT_TRUE(chord_ms && first_strike_ms);
    EXPECT_GE(*first_strike_ms - *chord_ms, 990U) << "the lead-in after the pause";
    EXPECT_EQ(z_presses, 1U) << "the key held at the pause was struck again";
}

class PauseChord : public NeedsXDisplay {
protected:
    void SetUp() override {
        NeedsXDisplay::SetUp();
        // Spawned programs keep an ignored Ctrl+C ignored; the user's shell would deliver it.
        std::signal(SIGINT, SIG_DFL);
    }

    // `Velmora --play` in a folder of its own with `settings`, on a tune of `strikes`.
    std::unique_ptr<ChildProcess> start_console(const std::string& settings, int strikes = 100) {
        write_file(folder_.path() / "configure.json", settings);
        std::filesystem::create_directories(folder_.path() / "midi");
        write_file(folder_.path() / "midi" / tune_name, held_and_struck(strikes));
        ChildOptions options;
        options.working_directory = folder_.path();
        options.arguments = {"--play", "midi/" + tune_name};
        return std::make_unique<ChildProcess>(VELMORA_CONSOLE_PATH, options);
    }

    void console_pauses_and_resumes(const std::function<void()>& press_chord) {
        KeyLoggerProcess logger;
        std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(pause_setting));
        pause_and_resume(*velmora, logger, press_chord);
        // Ctrl+C during a play lets its keys go.
        EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
        EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{});
    }

    void TearDown() override {
        if (!IsSkipped()) {
            release_keys_left_down();
        }
    }

    void window_pauses_and_resumes(const std::function<void()>& press_chord) {
        KeyLoggerProcess logger;
        WindowEditionProcess velmora({{tune_name, held_and_struck(100)}}, pause_setting);
        ASSERT_FALSE(velmora.wait_for_main_window().empty()) << velmora.process().error_output();
        velmora.double_click_first_entry();
        ASSERT_TRUE(velmora.process().wait_for_output("开始演奏：" + tune_name + "\n"));
        focus_window(logger.window());
        pause_and_resume(velmora.process(), logger, press_chord);

        // The stop chord during a pause ends the play; nothing is struck afterwards.
        take_in_output(velmora.process());
        std::size_t from = velmora.process().output().size();
        press_chord();
        ASSERT_TRUE(output_after(velmora.process(), "暂停演奏\n", from));
        press_stop_chord();
        ASSERT_TRUE(output_after(velmora.process(), "按下的按键是stop\n", from));
        std::size_t presses = instrument_presses(logger.events());
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(instrument_presses(logger.events()), presses);
        velmora.press_escape();
        EXPECT_EQ(velmora.process().wait_exit(), 0) << velmora.process().error_output();
    }

    TemporaryFolder folder_;
};

TEST_F(PauseChord, ConsoleEditionThroughXtest) {
    console_pauses_and_resumes(press_pause_chord);
}

TEST_F(PauseChord, ConsoleEditionOnASecondKeyboard) {
    std::optional<std::uint16_t> keyboard = second_keyboard();
    if (!keyboard) {
        GTEST_SKIP() << "the display has no keyboard besides XTEST's";
    }
    console_pauses_and_resumes([device = *keyboard] { press_pause_chord_on(device); });
}

TEST_F(PauseChord, WindowEditionThroughXtest) {
    window_pauses_and_resumes(press_pause_chord);
}

TEST_F(PauseChord, WindowEditionOnASecondKeyboard) {
    std::optional<std::uint16_t> keyboard = second_keyboard();
    if (!keyboard) {
        GTEST_SKIP() << "the display has no keyboard besides XTEST's";
    }
    window_pauses_and_resumes([device = *keyboard] { press_pause_chord_on(device); });
}

// Whether the last event of each instrument key that `events` hold is its release.
std::string instrument_keys_left_down(const std::vector<LoggerEvent>& events) {
    std::map<int, bool> down;
    for (const LoggerEvent& event : events) {
        if (is_instrument_key(event.keycode)) {
            down[event.keycode] = event.down;
        }
    }
    std::string left;
    for (const auto& [keycode, is_down] : down) {
        if (is_down) {
            left += "key " + std::to_string(keycode) + " ";
        }
    }
    return left;
}

// While the chord's own key is down, its grab would take every key event, also the releases
// of the pause: the game must see them all the same.
TEST_F(PauseChord, TheGameSeesTheKeysGoUpWhileThePauseChordIsStillHeld) {
    KeyLoggerProcess logger;
    std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(pause_setting));
    ASSERT_TRUE(logger.wait_for_instrument_keys(6)) << velmora->output();
    take_in_output(*velmora);
    std::size_t from = velmora->output().size();
    shell("xdotool keydown ctrl+shift+p");
    bool paused = output_after(*velmora, "暂停演奏\n", from);
    std::this_thread::sleep_for(300ms);
    std::vector<LoggerEvent> events = logger.events();
    shell("xdotool keyup ctrl+shift+p");
    ASSERT_TRUE(paused) << velmora->output();
    EXPECT_EQ(instrument_keys_left_down(events), "") << "down in the focused window";
    EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
}

TEST_F(PauseChord, ConsoleEditionPlaysOnWithoutPauseWhenAnotherProgramHoldsTheChord) {
    platform::GlobalHotkey other_program;
    platform::HotkeyOutcome taken =
        other_program.register_chord({"control", "shift", "p"}, [](const std::string&) {});
    ASSERT_TRUE(taken.ok()) << taken.reason();
    std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings(pause_setting), 20);
    ASSERT_TRUE(velmora->wait_for_output(std::string(50, '_') + "\n")) << velmora->output();
    EXPECT_EQ(velmora->output().rfind("热键设置冲突\n", 0), 0U) << velmora->output();
    press_pause_chord();
    EXPECT_EQ(velmora->wait_exit(30s), 0) << velmora->error_output();
    EXPECT_EQ(velmora->output().find("暂停演奏"), std::string::npos);
}

TEST_F(PauseChord, WithoutTheSettingTheConsoleEditionTakesNoChord) {
    std::unique_ptr<ChildProcess> velmora = start_console(e2e_settings());
    ASSERT_TRUE(velmora->wait_for_output(std::string(50, '_') + "\n")) << velmora->output();
    // The chord is free for any other program while the play runs.
    platform::GlobalHotkey other_program;
    platform::HotkeyOutcome taken =
        other_program.register_chord({"control", "shift", "p"}, [](const std::string&) {});
    EXPECT_TRUE(taken.ok()) << taken.reason();
    EXPECT_EQ(velmora->stop(SIGINT), -SIGINT);
}

}  // namespace
}  // namespace velmora::testing
