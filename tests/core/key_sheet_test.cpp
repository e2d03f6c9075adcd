// The key sheet: the strikes of a play, written down from the key plan that a play sends, and
// its agreement with a play in real time against the recording key sink.
#include "velmora/core/report/key_sheet.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "recording_key_sink.h"
#include "smf_bytes.h"
#include "tune_folder_test.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/play_sequence.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_file.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::note_off;
using testing::note_on;
using testing::track;

class KeySheet : public testing::TuneFolderTest {
protected:
    std::vector<std::string> sheet_lines(const std::string& path) {
        std::vector<std::string> lines;
        for (const StrikeMoment& moment : key_sheet(path)) {
            lines.push_back(key_sheet_line(moment));
        }
        return lines;
    }
};

TEST_F(KeySheet, OneLinePerMomentWithTheLettersInStrikeOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> settings;
        std::vector<std::string> expected;
    };
    // Two tracks: a chord and a melody, with a drum on channel 10.
    const std::vector<std::string> tune = {
        track({note_on(0, 60), note_on(0, 64), note_on(0, 67),  // chord at 0
               note_off(1250, 60), note_on(0, 60),              // released, struck again
               note_on(0, 61),                                  // C#4, left out by default
               note_on(0, 0, 0),                                // velocity 0: no strike
               note_off(60000, 60)}),
        track({note_on(500, 97),  // C#7: folded to C#6, both neighbours q and w
               note_on(0, 72, 64, 9), note_on(0, 72), note_on(61500 - 500, 95)}),
    };
    const Case cases[] = {
        {"the settings of the first run",
         {},
         {"0:00.000  z c b", "0:00.500  q w a a", "0:01.250  z", "1:01.500  u"}},
        {"twice as fast",
         {{"speed_percent", 200}},
         {"0:00.000  z c b", "0:00.250  q w a a", "0:00.625  z", "0:30.750  u"}},
        {"a quarter as fast",
         {{"speed_percent", 25}},
         {"0:00.000  z c b", "0:02.000  q w a a", "0:05.000  z", "4:06.000  u"}},
        {"without percussion",
         {{"play_percussion", 0}},
         {"0:00.000  z c b", "0:00.500  q w a", "0:01.250  z", "1:01.500  u"}},
        // C4 becomes A#3, raised to A#4, a black key of the bottom row: left out.
        {"a tone lower",
         {{"transpose", -2}},
         {"0:00.000  x v", "0:00.500  u", "0:01.250  m", "1:01.500  y"}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const auto& [name, value] : c.settings) {
            configure[name] = value;
        }
        EXPECT_EQ(sheet_lines(write_tune(tune)), c.expected) << c.what;
    }
}

// Puts the members of `json` (a settings file's object) into the record in force.
void put_settings(const std::string& json) {
    for (const auto& [key, value] : configure_record_from_text(json)) {
        if (value.kind == ConfigureValue::Kind::list) {
            configure.set_list(key, value.list);
        } else {
            configure[key] = value.number;
        }
    }
}

TEST_F(KeySheet, ChosenChannelsAndTracksAndTheFrameStepShapeTheSheet) {
    struct Case {
        const char* what;
        std::string settings;
        std::vector<std::string> expected;
    };
    // A chord on channel 1; a melody track with a drum on channel 10 that strikes a key that
    // the melody strikes at the same moment; then the chord's C struck again at once.
    const std::vector<std::string> tune = {
        track({note_on(0, 60), note_on(0, 64), note_on(0, 67), note_off(1250, 60), note_on(0, 60),
               note_off(60000, 60)}),
        track({note_on(500, 97), note_on(0, 72, 64, 9), note_on(0, 72), note_on(61000, 95)}),
    };
    const Case cases[] = {
        {"every note",
         "{}",
         {"0:00.000  z c b", "0:00.500  q w a a", "0:01.250  z", "1:01.500  u"}},
        {"the second track", R"({"tracks": [2]})", {"0:00.500  q w a a", "1:01.500  u"}},
        {"the drums", R"({"channels": [10]})", {"0:00.500  a"}},
        {"the drums left out all the same", R"({"channels": [10], "play_percussion": 0})", {}},
        {"channel 1 of the second track",
         R"({"channels": [1, 2], "tracks": [2, 2]})",
         {"0:00.500  q w a", "1:01.500  u"}},
        // a is struck twice at once: held a frame, then up a frame. z, let go and struck again
        // at once after a long hold, waits one frame.
        {"a frame of 17 ms",
         R"({"frame_ms": 17})",
         {"0:00.000  z c b", "0:00.500  q w a", "0:00.534  a", "0:01.267  z", "1:01.500  u"}},
        {"a frame at twice the speed",
         R"({"frame_ms": 17, "speed_percent": 200})",
         {"0:00.000  z c b", "0:00.250  q w a", "0:00.284  a", "0:00.642  z", "0:30.750  u"}},
        {"the frame step with a track chosen",
         R"({"frame_ms": 100, "tracks": [1]})",
         {"0:00.000  z c b", "0:01.350  z"}},
    };
    for (const Case& c : cases) {
        SetUp();
        put_settings(c.settings);
        EXPECT_EQ(sheet_lines(write_tune(tune)), c.expected) << c.what;
    }

    // A choice that takes no note is no sheet of silence.
    SetUp();
    put_settings(R"({"tracks": [3]})");
    try {
        sheet_lines(write_tune(tune));
        ADD_FAILURE() << "a track that the file lacks gave a sheet";
    } catch (const std::runtime_error& refused) {
        EXPECT_STREQ(refused.what(), "选定的音轨 3 中没有音符（乐曲共 2 个音轨）");
    }
}

TEST_F(KeySheet, LeavesTheKeysHeldAndTheNoteMapAsItFoundThem) {
    // A tune that ends with keys held, checked between two real plays of a program.
    const std::string path =
        write_tune({track({note_on(0, 60), note_on(0, 72), note_off(10, 72)})});
    build_note_map(2);
    pressed_key = {vk.at('m')};
    const std::map<int, char> map_before = note_map;
    EXPECT_FALSE(key_sheet(path).empty());
    const MidiFile file = MidiFile::open(path);
    const PlanSettings settings = plan_settings_from(configure);
    EXPECT_EQ(strikes_seen(file, plan_play(file, settings), settings.fitting,
                           std::chrono::milliseconds(16), {std::chrono::milliseconds(17)})
                  .front()
                  .strikes,
              2);
    EXPECT_EQ(pressed_key, (std::set<std::uint16_t>{vk.at('m')}));
    EXPECT_EQ(note_map, map_before);
    pressed_key.clear();
}

TEST_F(KeySheet, TimesAreMinutesSecondsAndMilliseconds) {
    struct Case {
        std::chrono::nanoseconds at;
        std::string letters;
        std::string expected;
    };
    const Case cases[] = {
        {0ns, "z", "0:00.000  z"},
        {1250ms, "zcb", "0:01.250  z c b"},
        {1250600us, "u", "0:01.251  u"},
        {59999600us, "q", "1:00.000  q"},
        {10min + 5s + 7ms, "aa", "10:05.007  a a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_sheet_line({c.at, c.letters}), c.expected);
    }
}

TEST_F(KeySheet, FromAStartPointLinesKeepTheirTimeInTheTune) {
    const std::vector<std::string> tune = {track({
        note_on(0, 60),
        note_on(0, 64),    // held at 0:00.500: not struck
        note_on(500, 67),  // at the start point: struck
        note_off(250, 60),
        note_on(0, 60),  // struck again after it
        note_off(1000, 64),
        note_on(0, 62, 0),  // a release and a velocity 0 strike nothing
        note_on(0, 65),
    })};
    struct Case {
        std::chrono::nanoseconds start_at;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0ns, {"0:00.000  z c", "0:00.500  b", "0:00.750  z", "0:01.750  v"}},
        {500ms, {"0:00.500  b", "0:00.750  z", "0:01.750  v"}},
        {501ms, {"0:00.750  z", "0:01.750  v"}},
        {1750ms, {"0:01.750  v"}},
    };
    for (const Case& c : cases) {
        pressed_key.clear();
        std::vector<std::string> lines;
        for (const StrikeMoment& moment : key_sheet(write_tune(tune), c.start_at)) {
            lines.push_back(key_sheet_line(moment));
        }
        EXPECT_EQ(lines, c.expected) << c.start_at.count();
    }
    // Past the last message there is nothing to begin.
    try {
        key_sheet(write_tune(tune), 1751ms);
        ADD_FAILURE() << "a start past the end gave a sheet";
    } catch (const std::runtime_error& refused) {
        EXPECT_STREQ(refused.what(), "开始时刻 0:01.751 在乐曲结尾之后（乐曲时长 0:01.750）");
    }
}

// Plays `path` from `start_at` in real time against the recording key sink and expects the
// strikes of the key sheet, moment by moment, at the play's own times.
void expect_sheet_agrees_with_play(const std::string& path, std::chrono::nanoseconds start_at,
                                   std::size_t fewest_moments) {
    std::vector<testing::TimedKeyEvent> played;
    {
        testing::RecordingKeySink sink;
        StopRequest never_ended;
        ConsoleReport console;
        PlayOptions options;
        options.start_at = start_at;
        play_sequence(path, never_ended, KeyboardPlay{console}, options);
        played = sink.timed_events();
    }
    pressed_key.clear();
    std::vector<StrikeMoment> sheet = key_sheet(path, start_at);

    // The strikes of the play, grouped by the sheet's moments, with the play's own times.
    std::vector<std::string> played_letters;
    std::vector<std::chrono::nanoseconds> played_at;
    const auto first = played.empty() ? std::chrono::steady_clock::time_point{} : played[0].at;
    std::size_t next = 0;
    for (const StrikeMoment& moment : sheet) {
        std::string letters;
        for (; next < played.size() && letters.size() < moment.letters.size(); ++next) {
            if (played[next].event.down) {
                if (letters.empty()) {
                    played_at.push_back(played[next].at - first);
                }
                for (const auto& [letter, code] : vk) {
                    if (code == played[next].event.scan_code) {
                        letters += letter;
                    }
                }
            }
        }
        played_letters.push_back(letters);
    }
    for (; next < played.size(); ++next) {
        EXPECT_FALSE(played[next].event.down) << "a strike that the sheet lacks";
    }
    ASSERT_GE(sheet.size(), fewest_moments);
    ASSERT_EQ(played_letters.size(), sheet.size());
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        EXPECT_EQ(played_letters[i], sheet[i].letters) << "moment " << i;
        // The real play keeps its due times within a few milliseconds; the tolerance only
        // keeps a busy machine from failing the test.
        auto drift = played_at[i] - (sheet[i].at - sheet[0].at);
        EXPECT_LT(std::chrono::abs(drift), 40ms) << "moment " << i;
    }
}

TEST_F(KeySheet, AgreesStrikeForStrikeWithAPlay) {
    for (std::chrono::nanoseconds start_at : {0ns, std::chrono::nanoseconds(70ms)}) {
        SetUp();
        pressed_key.clear();
        configure["lowest_pitch_name"] = -1;
        configure["auto_transpose"] = 1;
        configure["speed_percent"] = 250;
        std::string path = write_tune({
            track({note_on(0, 61), note_on(0, 66), note_on(100, 68), note_off(100, 61),
                   note_on(0, 73), note_on(200, 70, 64, 9), note_on(0, 66), note_off(50, 66),
                   note_on(0, 66)}),
            track({note_on(100, 49), note_on(300, 106)}),
        });
        expect_sheet_agrees_with_play(path, start_at, start_at > 0ns ? 3U : 5U);

        // The same with a frame step that moves strikes, and only some of the notes.
        put_settings(R"({"frame_ms": 17, "channels": [1, 10], "tracks": [1]})");
        pressed_key.clear();
        expect_sheet_agrees_with_play(path, start_at, start_at > 0ns ? 2U : 5U);
    }
}

}  // namespace
}  // namespace velmora
