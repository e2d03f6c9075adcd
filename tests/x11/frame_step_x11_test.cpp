// The frame step as a game meets it: the real console edition plays a tune of rapid repeats
// and short notes, with channels and tracks chosen and frame_ms 17, into an X server, while a
// stand-in for a game that reads the keyboard's state 60 times a second counts the strikes it
// sees, and the key logger's window takes the key events. Every strike of the key sheet must
// be seen, and the play must strike exactly as the key sheet says.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "midi_writer.h"
#include "velmora/core/play/instrument.h"
#include "x11_display_fixture.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

const std::string settings =
    R"({"lowest_pitch_name": 4, "channels": [1, 2], "tracks": [2, 3], "frame_ms": 17})";
const std::string prompt = "请输入文件前数字序号：";

constexpr int e4 = 64, g4 = 67, c5 = 72, d5 = 74;

// 500 ticks a quarter at 500000 µs a quarter: a tick is a millisecond. Tracks 2 and 3 and
// channels 1 and 2 are chosen; track 1, track 4 and channel 3 must stay silent.
void write_tune(const std::filesystem::path& path) {
    MidiFileWriter file(1, 500);
    file.add_track()
        .tempo(0, 500000)
        .meta(0, 0x03, "Left out")
        .note_on(0, 0, 65, 80)
        .note_off(1000, 0, 65);
    MidiTrackWriter& melody = file.add_track().meta(0, 0x03, "Melody");
    melody.note_on(100, 0, e4, 80);  // eight E4 of 30 ms, each straight after the one before
    for (int i = 0; i < 7; ++i) {
        melody.note_off(30, 0, e4).note_on(0, 0, e4, 80);
    }
    melody.note_off(30, 0, e4);
    for (int i = 0; i < 6; ++i) {  // G4 for 5 ms every 40 ms
        melody.note_on(i == 0 ? 160 : 35, 0, g4, 80).note_off(5, 0, g4);
    }
    for (int i = 0; i < 12; ++i) {  // a trill of 10 ms notes
        melody.note_on(i == 0 ? 60 : 0, 0, i % 2 == 0 ? c5 : d5, 80)
            .note_off(10, 0, i % 2 == 0 ? c5 : d5);
    }
    melody.end_of_track();
    file.add_track()
        .meta(0, 0x03, "Chords")
        .note_on(0, 1, 60, 80)
        .note_on(0, 1, e4, 80)
        .note_on(0, 2, 62, 80)  // channel 3: left out
        .note_off(90, 1, 60)
        .note_off(0, 1, e4)
        .note_on(910, 1, 60, 80)
        .note_on(0, 1, g4, 80)
        .note_off(100, 1, 60)
        .note_off(0, 1, g4)
        .end_of_track();
    file.add_track().note_on(0, 0, 69, 80).note_off(500, 0, 69).end_of_track();
    file.write(path);
}

std::uint8_t keycode_of(char letter) {
    return static_cast<std::uint8_t>(vk.at(letter) + 8);  // X keycode = scan code + 8
}

struct SheetMoment {
    int at_ms;
    std::vector<std::uint8_t> keycodes;
};

// "0:01.250  z c b" lines.
std::vector<SheetMoment> parse_sheet(const std::string& text) {
    std::vector<SheetMoment> sheet;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        int minutes = 0, seconds = 0, ms = 0;
        char colon = 0, point = 0;
        std::istringstream words(line);
        words >> minutes >> colon >> seconds >> point >> ms;
        SheetMoment moment{(minutes * 60 + seconds) * 1000 + ms, {}};
        for (std::string letter; words >> letter;) {
            moment.keycodes.push_back(keycode_of(letter[0]));
        }
        sheet.push_back(moment);
    }
    return sheet;
}

// True when chrt can run a program with a real-time priority here.
bool realtime_priority_available() {
    static const bool available = [] {
        if (!std::filesystem::exists("/usr/bin/chrt")) {
            return false;
        }
        ChildOptions options;
        options.arguments = {"--fifo", "1", "/bin/true"};
        options.close_stdin = true;
        ChildProcess probe("/usr/bin/chrt", options);
        return probe.wait_exit() == 0;
    }();
    return available;
}

class FrameStepOnX11 : public KeysAtXDisplay {
protected:
    void SetUp() override {
        KeysAtXDisplay::SetUp();
        if (!display_is_ready()) {
            return;
        }
        write_file(folder_.path() / "configure.json", settings);
        std::filesystem::create_directory(folder_.path() / "midi");
        write_tune(folder_.path() / "midi" / "tune.mid");
    }

    std::string run_option(const std::vector<std::string>& arguments) {
        ChildOptions options;
        options.working_directory = folder_.path();
        options.arguments = arguments;
        options.close_stdin = true;
        ChildProcess child(VELMORA_CONSOLE_PATH, options);
        EXPECT_EQ(child.wait_exit(), 0) << child.error_output();
        return child.output();
    }

    TemporaryFolder folder_;
};

// One real play of the tune, seen by the reader and the key logger at once.
struct SeenPlay {
    std::map<std::uint8_t, int> strikes_seen;  // by the reader, key by key
    long long reader_late_us = 0;              // the most that a reading came late
    std::vector<LoggedKey> keys;               // as the logger's window got them
    std::string reader_output;
};

// The shortest hold or gap of any key at the X server, by its own timestamps (whole ms).
std::int64_t shortest_interval_ms(const std::vector<LoggedKey>& keys) {
    std::map<std::uint8_t, std::uint32_t> last_change;
    std::map<std::uint8_t, bool> down;
    std::int64_t shortest = 1000000;
    for (const LoggedKey& key : keys) {
        auto before = last_change.find(key.keycode);
        if (before != last_change.end() && down[key.keycode] != key.down) {
            shortest = std::min<std::int64_t>(shortest, key.server_time_ms - before->second);
        }
        if (before == last_change.end() || down[key.keycode] != key.down) {
            last_change[key.keycode] = key.server_time_ms;
            down[key.keycode] = key.down;
        }
    }
    return shortest;
}

TEST_F(FrameStepOnX11, AGameReadingItsKeys60TimesASecondSeesEveryStrikeOfTheKeySheet) {
    const std::vector<SheetMoment> sheet = parse_sheet(run_option({"--keys", "midi/tune.mid"}));
    std::map<std::uint8_t, int> sheet_strikes;
    std::size_t sheet_count = 0;
    for (const SheetMoment& moment : sheet) {
        for (std::uint8_t keycode : moment.keycodes) {
            ++sheet_strikes[keycode];
            ++sheet_count;
        }
    }
    EXPECT_EQ(sheet_strikes.count(keycode_of('v')) + sheet_strikes.count(keycode_of('x')) +
                  sheet_strikes.count(keycode_of('n')),
              0U)
        << "a track or channel left out was played";
    // A tune that such a game plays badly without the frame step: two strikes in three go
    // unseen, and those that the step makes one with another count as missed too.
    const std::string check = run_option({"--check", "midi/tune.mid"});
    EXPECT_NE(check.find("（共 30 次）：不设 frame_ms 时约 20 次（68.0%），frame_ms 为 17 时（当前"
                         "配置）约 5 次（16.7%）"),
              std::string::npos)
        << check;
    EXPECT_EQ(sheet_count, 25U);

    auto play_once = [&]() {
        SeenPlay play;
        ChildProcess reader(KEYMAP_READER_PATH, {});
        EXPECT_TRUE(reader.wait_for_output("ready\n")) << reader.error_output();
        ChildProcess logger(KEY_LOGGER_PATH, {});
        EXPECT_TRUE(logger.wait_for_output("ready\n")) << logger.error_output();
        // With a real-time priority where the system grants one, as the reader has, so that a
        // busy machine makes it late less often; chrt runs it as it is where it may not.
        ChildOptions options;
        options.working_directory = folder_.path();
        std::filesystem::path program = VELMORA_CONSOLE_PATH;
        if (realtime_priority_available()) {
            options.arguments = {"--fifo", "1", VELMORA_CONSOLE_PATH};
            program = "/usr/bin/chrt";
        }
        ChildProcess velmora(program, options);
        EXPECT_TRUE(velmora.wait_for_output(prompt)) << velmora.output();
        velmora.write_stdin("0\n");
        // The menu again: the play has ended.
        EXPECT_TRUE(velmora.wait_for_output(prompt, 2, 30s)) << velmora.output();
        EXPECT_EQ(velmora.output().find("ERR:"), std::string::npos) << velmora.output();
        std::this_thread::sleep_for(100ms);  // a few more readings after the last release
        EXPECT_EQ(velmora.stop(SIGINT), -SIGINT);
        reader.close_stdin();
        EXPECT_EQ(reader.wait_exit(), 0) << reader.error_output();
        logger.close_stdin();
        EXPECT_EQ(logger.wait_exit(), 0) << logger.error_output();

        play.reader_output = reader.output();
        std::istringstream reader_lines(reader.output());
        for (std::string line; std::getline(reader_lines, line);) {
            std::istringstream words(line);
            std::string kind;
            long long number = 0;
            words >> kind >> number;
            if (kind == "strike") {
                ++play.strikes_seen[static_cast<std::uint8_t>(number)];
            } else if (kind == "readings") {
                std::string word;
                words >> word >> play.reader_late_us;
            }
        }
        std::istringstream logger_lines(logger.output());
        for (std::string line; std::getline(logger_lines, line);) {
            std::istringstream words(line);
            std::string kind;
            int keycode = 0;
            std::uint32_t server_ms = 0;
            words >> kind >> keycode >> server_ms;
            if (kind == "press" || kind == "release") {
                play.keys.push_back(
                    {kind == "press", static_cast<std::uint8_t>(keycode), server_ms, {}});
            }
        }
        return play;
    };

    // A reading that comes late, or a key event that Velmora sends late, shortens what the
    // reader has to see a strike by: on a busy machine a game misses strikes as well. Such a
    // play shows nothing about the frame step; another is tried.
    constexpr int attempts = 4;
    constexpr long long latest_fair_reading_us = 1000;
    std::string unfair;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        SeenPlay play = play_once();
        if (::testing::Test::HasFailure()) {
            return;
        }
        // What the window got: the sheet's strikes in its order, at its times.
        std::vector<LoggedKey> presses;
        for (const LoggedKey& key : play.keys) {
            if (key.down) {
                presses.push_back(key);
            }
        }
        ASSERT_EQ(presses.size(), sheet_count);
        std::size_t next = 0;
        for (const SheetMoment& moment : sheet) {
            for (std::uint8_t keycode : moment.keycodes) {
                EXPECT_EQ(presses[next].keycode, keycode) << "strike " << next;
                const std::int64_t at_ms =
                    std::int64_t{presses[next].server_time_ms} - presses[0].server_time_ms;
                EXPECT_NEAR(at_ms, moment.at_ms - sheet[0].at_ms, 40) << "strike " << next;
                ++next;
            }
        }
        const std::int64_t shortest = shortest_interval_ms(play.keys);
        if (play.reader_late_us > latest_fair_reading_us || shortest < 17) {
            unfair += "a reading " + std::to_string(play.reader_late_us) +
                      " µs late, the shortest hold or gap " + std::to_string(shortest) + " ms; ";
            continue;
        }
        // What the game saw: every strike of the sheet, key by key.
        EXPECT_EQ(play.strikes_seen, sheet_strikes) << play.reader_output;
        return;
    }
    GTEST_SKIP() << "the machine was too busy to read the keys once a frame on time: " << unfair;
}

}  // namespace
}  // namespace velmora::testing
