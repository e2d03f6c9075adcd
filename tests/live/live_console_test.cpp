// Live play as a user meets it on Linux: a JACK server on its dummy driver, a MIDI keyboard
// on it (another program's output port), the real Velmora with --ports and --live, and the
// keys that it types arriving at the focused window of the key logger.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "jack_server.h"
#include "midi_writer.h"
#include "recording_key_sink.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/play_sequence.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/play_clock.h"
#include "velmora/core/timing/stop_request.h"
#include "x11_display_fixture.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Message = std::vector<unsigned>;
using Settings = std::map<std::string, int>;

// X keycode = scan code + 8: z and c of the bottom row.
constexpr std::uint8_t z_keycode = 44 + 8;

std::string settings_json(const Settings& settings) {
    std::string json = "{";
    for (const auto& [key, value] : settings) {
        json += (json.size() > 1 ? ", \"" : "\"") + key + "\": " + std::to_string(value);
    }
    return json + "}";
}

const Settings default_settings = {{"lowest_pitch_name", -1}, {"below_limit", 2},
                                   {"above_limit", 2},        {"black_key_1", 0},
                                   {"black_key_2", 3},        {"black_key_3", 3}};

Settings with(Settings settings, const Settings& changes) {
    for (const auto& [key, value] : changes) {
        settings[key] = value;
    }
    return settings;
}

// The key events of the same messages played as a file, one every 10 ms, by the play sequence
// itself under `settings`; a lowest_pitch_name of -1 stands for octave 4, which live play
// takes when there is no tune to choose the octave by.
std::vector<KeyStroke> file_strokes(const std::vector<Message>& messages, Settings settings,
                                    const std::filesystem::path& folder) {
    if (settings["lowest_pitch_name"] == -1) {
        settings["lowest_pitch_name"] = 4;
    }
    configure.clear();
    for (const auto& [key, value] : settings) {
        configure[key] = value;
    }
    MidiFileWriter file(0, 480);
    MidiTrackWriter& track = file.add_track();
    for (const Message& message : messages) {
        if (message.front() < 0xF0) {  // a file holds no sysex in this form
            track.event(10, std::vector<std::uint8_t>(message.begin(), message.end()));
        }
    }
    std::filesystem::path path = folder / "same_notes.mid";
    file.write(path);
    RecordingKeySink sink;
    StopRequest end;
    JumpingPlayClock clock;
    ConsoleReport console;
    play_sequence(path.string(), end, KeyboardPlay{console, clock});
    pressed_key.clear();
    std::vector<KeyStroke> strokes;
    for (const KeyEvent& event : sink.events()) {
        strokes.push_back({event.down, static_cast<std::uint8_t>(event.scan_code + 8)});
    }
    return strokes;
}

class LiveConsole : public KeysAtXDisplay {
protected:
    void SetUp() override {
        KeysAtXDisplay::SetUp();
        if (!display_is_ready()) {
            return;
        }
        start_jack();
        use_settings(default_settings);
    }

    // A server of its own for each test, and for each Velmora that a signal is to end: once a
    // client has been ended by a signal, jackd was seen to keep it in its graph ("cannot be
    // removed from the graph") and to deliver nothing to the next Velmora, although it listed
    // that one's ports as joined.
    void start_jack() {
        jack_.reset();
        jack_ = std::make_unique<JackServer>();
    }

    void use_settings(const Settings& settings) {
        write_file(folder_.path() / "configure.json", settings_json(settings));
    }

    std::unique_ptr<ChildProcess> start_velmora(std::vector<std::string> arguments) {
        ChildOptions options;
        options.working_directory = folder_.path();
        options.arguments = std::move(arguments);
        return std::make_unique<ChildProcess>(VELMORA_CONSOLE_PATH, options);
    }

    // Velmora --live with the keyboard as its input 0, once it says that it listens.
    std::unique_ptr<ChildProcess> start_live(const JackKeyboard& keyboard) {
        // The clients of a Velmora that a signal ended stay in the server's graph until the
        // server has seen them go, and hold up its cycles meanwhile.
        EXPECT_TRUE(jack_->wait_until_no_client("Velmora", 10s)) << "an earlier Velmora stayed";
        auto velmora = start_velmora({"--live"});
        EXPECT_TRUE(velmora->wait_for_output("正在接收 MIDI 输入：" + keyboard.port_name() +
                                             "（Ctrl+C 结束）\n"))
            << velmora->output() << velmora->error_output();
        // Velmora asks the JACK server to join the two ports, which it does in one of its next
        // cycles, and a loaded machine can hold those up: a message written before then would
        // never reach Velmora.
        EXPECT_TRUE(keyboard.wait_until_connected(10s)) << "the keyboard was never connected";
        std::this_thread::sleep_for(100ms);
        return velmora;
    }

    // Long enough for a key left down to repeat.
    static void wait_past_repeat_delay() {
        std::this_thread::sleep_for(repeat_delay_at_server() + 300ms);
    }

    std::unique_ptr<JackServer> jack_;
    TemporaryFolder folder_;
};

TEST_F(LiveConsole, PortsListsTheInputsAndSaysSoWhenThereIsNone) {
    {
        JackKeyboard first("键盘甲");
        JackKeyboard second("keyboard-b");
        auto velmora = start_velmora({"--ports"});
        EXPECT_EQ(velmora->wait_exit(), 0) << velmora->error_output();
        EXPECT_EQ(velmora->output(),
                  "0、" + first.port_name() + "\n1、" + second.port_name() + "\n");
        EXPECT_EQ(first.port_name().rfind("键盘甲", 0), 0U) << first.port_name();
        EXPECT_EQ(velmora->error_output(), "");
    }
    for (bool server_running : {true, false}) {
        std::unique_ptr<ChildProcess> velmora;
        if (server_running) {
            velmora = start_velmora({"--ports"});
        } else {
            ChildOptions options;
            options.arguments = {"--ports"};
            options.environment["JACK_DEFAULT_SERVER"] = jack_->name() + "-not-running";
            velmora = std::make_unique<ChildProcess>(VELMORA_CONSOLE_PATH, options);
        }
        EXPECT_EQ(velmora->wait_exit(), 1) << server_running;
        EXPECT_EQ(velmora->output(), "没有找到 MIDI 输入设备\n") << server_running;
        EXPECT_EQ(velmora->error_output(), "") << server_running;
    }
}

// Notes, a held note struck again, a note-on of velocity 0, the percussion channel, black
// keys and notes outside the keys, among messages that strike nothing.
const std::vector<Message> live_messages = {
    {0x90, 60, 100},                       // C4
    {0x90, 60, 90},                        // C4 again while held: let go first
    {0x80, 60, 64},                        // C4 off
    {0xB0, 64, 127},                       // sustain pedal: nothing
    {0xE0, 0, 64},                         // pitch bend: nothing
    {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},  // sysex: nothing
    {0x99, 64, 100},                       // E4 on the percussion channel
    {0x99, 64, 0},                         // velocity 0: E4 off
    {0x90, 97, 100},                       // C#7: folded, a black key of the top row
    {0x80, 97, 0},                         //
    {0x90, 61, 100},                       // C#4: a black key of the bottom row
    {0x80, 61, 0},                         //
    {0x90, 40, 100},                       // E2: below the keys
    {0x90, 62, 100},                       // D4, never let go: Ctrl+C does
};

TEST_F(LiveConsole, NotesStrikeTheKeysOfTheSameNotesPlayedAsAFile) {
    const std::vector<Settings> cases = {
        default_settings,
        with(default_settings, {{"lowest_pitch_name", 3},
                                {"transpose", 2},
                                {"play_percussion", 0},
                                {"black_key_1", 3},
                                {"below_limit", 0}}),
    };
    for (const Settings& settings : cases) {
        SCOPED_TRACE(settings_json(settings));
        start_jack();
        std::vector<KeyStroke> expected = file_strokes(live_messages, settings, folder_.path());
        ASSERT_FALSE(expected.empty());
        use_settings(settings);
        X11KeyLogger logger;
        JackKeyboard keyboard("live-notes");
        auto velmora = start_live(keyboard);
        for (const Message& message : live_messages) {
            keyboard.send(message);
        }
        std::vector<LoggedKey> keys = logger.wait_for_events(expected.size(), 10s);
        std::this_thread::sleep_for(200ms);  // any stroke too many arrives meanwhile
        EXPECT_EQ(strokes_of(logger.events()), expected) << velmora->output();
        EXPECT_EQ(velmora->stop(SIGINT), -SIGINT) << velmora->error_output();
        wait_past_repeat_delay();
        EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";
    }
}

// A note let go in the same JACK period as it was struck: frame_ms keeps its key down a frame
// at the window, as in a file's play.
TEST_F(LiveConsole, FrameMsHoldsAQuickStrikeDownForAFrame) {
    constexpr int frame_ms = 50;
    use_settings(with(default_settings, {{"frame_ms", frame_ms}}));
    X11KeyLogger logger;
    JackKeyboard keyboard("live-frames");
    auto velmora = start_live(keyboard);
    keyboard.send({0x90, 60, 100});
    keyboard.send({0x80, 60, 0});
    std::vector<LoggedKey> keys = logger.wait_for_events(2, 10s);
    ASSERT_EQ(strokes_of(keys), (std::vector<KeyStroke>{{true, z_keycode}, {false, z_keycode}}));
    // The server's timestamps count whole milliseconds.
    EXPECT_GE(keys[1].server_time_ms - keys[0].server_time_ms, frame_ms - 1U);
    EXPECT_EQ(velmora->stop(SIGINT), -SIGINT) << velmora->error_output();
}

// With focus_guard, notes strike the game only: none while a browser has the focus, whenever
// it moves there and back.
TEST_F(LiveConsole, WithTheFocusGuardOnlyTheGameIsStruck) {
    use_settings(with(default_settings, {{"focus_guard", 1}}));
    X11KeyLogger game;
    X11KeyLogger browser;
    X11KeyLogger terminal;
    JackKeyboard keyboard("live-focus");
    auto velmora = start_live(keyboard);
    ASSERT_TRUE(velmora->wait_for_output("请切换到游戏窗口")) << velmora->output();
    give_focus(game.window());
    keyboard.send({0x90, 60, 100});
    keyboard.send({0x80, 60, 0});
    ASSERT_EQ(strokes_of(game.wait_for_events(2, 10s)),
              (std::vector<KeyStroke>{{true, z_keycode}, {false, z_keycode}}))
        << velmora->output() << velmora->error_output();

    // Notes every few milliseconds while the test moves the focus at random moments.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> stay_ms(1, 60);
    std::atomic<bool> playing{true};
    std::thread notes([&] {
        for (int i = 0; playing.load(); ++i) {
            keyboard.send({0x90, 60, 100});
            keyboard.send({0x80, 60, 0});
        }
    });
    for (int move = 0; move < 40; ++move) {
        give_focus(move % 2 == 0 ? browser.window() : game.window());
        std::this_thread::sleep_for(std::chrono::milliseconds(stay_ms(random)));
    }
    give_focus(game.window());
    playing.store(false);
    notes.join();
    EXPECT_EQ(velmora->stop(SIGINT), -SIGINT) << velmora->error_output();
    wait_past_repeat_delay();
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";
    EXPECT_EQ(key_downs(browser.events()), std::vector<std::uint8_t>{});
    EXPECT_EQ(key_downs(terminal.events()), std::vector<std::uint8_t>{});
    EXPECT_GT(key_downs(game.events()).size(), 1U);
    EXPECT_NE(velmora->output().find("焦点离开游戏窗口，暂停演奏"), std::string::npos)
        << velmora->output();
}

TEST_F(LiveConsole, NoKeyStaysDownHoweverTheProgramEnds) {
    for (int signal_number : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal_number);
        start_jack();
        X11KeyLogger logger;
        JackKeyboard keyboard("live-endings");
        auto velmora = start_live(keyboard);
        keyboard.send({0x90, 60, 100});
        logger.wait_for_stroke({true, z_keycode}, 10s);
        ASSERT_EQ(keys_down_at_server(), std::set<std::uint8_t>{z_keycode});
        EXPECT_EQ(velmora->stop(signal_number), -signal_number);
        wait_past_repeat_delay();
        EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";
        EXPECT_EQ(strokes_of(logger.events()),
                  (std::vector<KeyStroke>{{true, z_keycode}, {false, z_keycode}}));
    }
}

TEST_F(LiveConsole, AnInputThatGoesAwayEndsLivePlayWithEveryKeyLetGo) {
    for (bool port_closed : {true, false}) {
        SCOPED_TRACE(port_closed ? "port closed" : "keyboard program ended");
        start_jack();
        X11KeyLogger logger;
        auto keyboard = std::make_unique<JackKeyboard>("live-lost");
        const std::string name = keyboard->port_name();
        auto velmora = start_live(*keyboard);
        keyboard->send({0x90, 60, 100});
        logger.wait_for_stroke({true, z_keycode}, 10s);
        if (port_closed) {
            keyboard->close_port();
        } else {
            static_cast<void>(keyboard->process().stop(SIGKILL));
        }
        EXPECT_EQ(velmora->wait_exit(5s), 1) << velmora->output() << velmora->error_output();
        EXPECT_NE(velmora->output().find("MIDI 输入设备已断开：" + name + "\n"), std::string::npos)
            << velmora->output();
        EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";
        logger.wait_for_stroke({false, z_keycode}, 2s);
        EXPECT_EQ(strokes_of(logger.events()),
                  (std::vector<KeyStroke>{{true, z_keycode}, {false, z_keycode}}));
    }
}

TEST_F(LiveConsole, AnInputNumberThatIsNotThereFails) {
    JackKeyboard keyboard("live-numbers");
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"--live", "1"}, 1},
        {{"--live", "-1"}, 2},
        {{"--live", "a"}, 2},
        {{"--live", "0", "1"}, 2},
    };
    for (const auto& [arguments, status] : cases) {
        auto velmora = start_velmora(arguments);
        EXPECT_EQ(velmora->wait_exit(), status) << arguments.back();
    }
    auto velmora = start_velmora({"--live", "1"});
    EXPECT_EQ(velmora->wait_exit(), 1);
    EXPECT_NE(velmora->output().find("ERR:没有编号为 1 的 MIDI 输入设备（共 1 个）\n"),
              std::string::npos)
        << velmora->output();
}

}  // namespace
}  // namespace velmora::testing
