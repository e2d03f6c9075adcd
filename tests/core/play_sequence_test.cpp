// The play sequence against the recording key sink: which key events a file gives, and how
// a stop request or an end request cuts a play short.
#include "velmora/core/play/play_sequence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "function_report.h"
#include "recording_key_sink.h"
#include "set_focus.h"
#include "smf_bytes.h"
#include "stepped_system_clock.h"
#include "tune_folder_test.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/pause_presses.h"

namespace velmora {
namespace {

using testing::KeyEvent;
using testing::note_off;
using testing::note_on;
using testing::track;

constexpr std::uint16_t z = 0x2C, x = 0x2D, c = 0x2E, q = 0x10, w = 0x11;

KeyEvent down(std::uint16_t code) {
    return {code, true};
}
KeyEvent up(std::uint16_t code) {
    return {code, false};
}

class PlaySequence : public testing::TuneFolderTest {
protected:
    testing::RecordingKeySink sink_;
    StopRequest end_;
    ConsoleReport console_;
};

TEST_F(PlaySequence, NotesBecomeKeyEventsAsTheSequenceSays) {
    std::string path = write_tune({track({
        note_on(0, 60),                 // z down
        note_on(10, 60),                // held: z up, z down
        note_off(10, 62),               // never pressed: x up all the same
        note_on(10, 64, 64, 9),         // percussion channel plays like any other: c down
        note_on(10, 64, 0),             // velocity 0 ends the note: c up
        note_on(10, 40, 64),            // below the keys, folded up to E4: c down
        testing::event(10, {0xC0, 5}),  // a program change is passed over
        note_on(10, 97),   // C#7 folds to C#6, a black key of the top row: q and w down
        note_off(10, 97),  // the same two keys up
        note_on(10, 61),   // C#4: a black key of the bottom row, not played by default
    })});
    play_sequence(path, end_, KeyboardPlay{console_});
    const std::vector<KeyEvent> expected = {down(z), up(z),   down(z), up(x), down(c), up(c),
                                            down(c), down(q), down(w), up(q), up(w)};
    EXPECT_EQ(sink_.events(), expected);
    EXPECT_EQ(sink_.malformed_calls(), 0);
    // Keys still held when the file ends stay held.
    EXPECT_EQ(pressed_key, (std::set<std::uint16_t>{z, c}));
}

TEST_F(PlaySequence, AKeyLeftHeldIsReleasedBeforeTheNextPlayPressesIt) {
    std::string path = write_tune({track({note_on(0, 60)})});
    play_sequence(path, end_, KeyboardPlay{console_});
    play_sequence(path, end_, KeyboardPlay{console_});
    EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{down(z), up(z), down(z)}));
}

TEST_F(PlaySequence, NotesOutsideTheKeysSendNothing) {
    configure["below_limit"] = 0;
    configure["above_limit"] = 0;
    std::string path = write_tune({track({note_on(0, 59), note_on(0, 96), note_off(5, 59)})});
    play_sequence(path, end_, KeyboardPlay{console_});
    EXPECT_TRUE(sink_.events().empty());
}

TEST_F(PlaySequence, TracksAreMergedByTime) {
    std::string path =
        write_tune({track({note_on(0, 60), note_off(40, 60)}), track({note_on(20, 62)})});
    play_sequence(path, end_, KeyboardPlay{console_});
    EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{down(z), down(x), up(z)}));
    std::vector<testing::TimedKeyEvent> timed = sink_.timed_events();
    ASSERT_EQ(timed.size(), 3U);
    auto apart = timed[2].at - timed[0].at;
    EXPECT_GT(apart, std::chrono::milliseconds(30));  // the file says 40 ms
}

TEST_F(PlaySequence, UnplayableFilesFailBeforeAnyKeyEvent) {
    testing::write_file(folder_.path() / "broken.mid", "MThd");
    EXPECT_THROW(
        play_sequence((folder_.path() / "broken.mid").string(), end_, KeyboardPlay{console_}),
        std::exception);
    EXPECT_THROW(
        play_sequence((folder_.path() / "missing.mid").string(), end_, KeyboardPlay{console_}),
        std::exception);
    EXPECT_THROW(play_sequence(folder_.path().string(), end_, KeyboardPlay{console_}),
                 std::exception);
    EXPECT_TRUE(sink_.events().empty());
}

// Runs a play on its own thread, as the player thread does.
struct BackgroundPlay {
    BackgroundPlay(const std::string& path, StopRequest& end)
        : report([this](const std::string& text) {
              std::lock_guard lock(mutex);
              texts.push_back(text);
          }),
          thread([&, path] { play_sequence(path, end, KeyboardPlay{report}); }) {}
    ~BackgroundPlay() {
        if (thread.joinable()) {
            thread.join();
        }
    }
    std::vector<std::string> sent() {
        std::lock_guard lock(mutex);
        return texts;
    }

    std::mutex mutex;
    std::vector<std::string> texts;
    testing::FunctionReport report;
    std::thread thread;
};

TEST_F(PlaySequence, EndRequestDuringTheLeadInEndsAtOnceWithoutEventOrText) {
    std::string path = write_tune({track({note_on(0, 60)})});
    auto begun = std::chrono::steady_clock::now();
    {
        BackgroundPlay play(path, end_);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        end_.request();
        play.thread.join();
        EXPECT_TRUE(play.sent().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(900));
    EXPECT_TRUE(sink_.events().empty());
}

TEST_F(PlaySequence, EndRequestDuringALongRestSendsNothingFurther) {
    std::string path = write_tune({track({note_on(0, 60), note_off(60000, 60)})});
    BackgroundPlay play(path, end_);
    while (sink_.events().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end_.request();
    play.thread.join();
    EXPECT_EQ(sink_.events(), std::vector<KeyEvent>{down(z)});
    EXPECT_TRUE(play.sent().empty());
}

TEST_F(PlaySequence, StopRequestTakesEffectWhenTheNextMessageFallsDue) {
    std::string path = write_tune({track({note_on(0, 60), note_on(300, 62)})});
    BackgroundPlay play(path, end_);
    while (sink_.events().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end_.request_graceful_stop();  // what stop_play does
    play.thread.join();
    EXPECT_EQ(sink_.events(), std::vector<KeyEvent>{down(z)});
    EXPECT_EQ(play.sent(), std::vector<std::string>{"停止演奏！"});
}

TEST_F(PlaySequence, StopRequestDuringTheLeadInEndsAtTheFirstMessage) {
    std::string path = write_tune({track({note_on(0, 60)})});
    BackgroundPlay play(path, end_);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the 1 s lead-in
    end_.request_graceful_stop();
    play.thread.join();
    // The stop is read as each message is handed over: the first one ends the play unplayed.
    EXPECT_TRUE(sink_.events().empty());
    EXPECT_EQ(play.sent(), std::vector<std::string>{"停止演奏！"});
}

TEST_F(PlaySequence, StopBetweenTwoCandidatesLeavesTheRestAndEndsAtTheNextMessage) {
    configure["black_key_1"] = 3;  // C#4 plays C4 and D4
    std::string path = write_tune({track({note_on(0, 61), note_on(50, 64)})});
    // The stop arrives while the first candidate is being pressed.
    testing::FunctionKeyOutput stopping([&](std::uint32_t, const system_types::Input*, int) {
        end_.request_graceful_stop();
        return 1U;
    });
    BackgroundPlay play(path, end_);
    play.thread.join();
    EXPECT_EQ(play.sent(), (std::vector<std::string>{"停止演奏！！", "停止演奏！"}));
    EXPECT_EQ(pressed_key, std::set<std::uint16_t>{z});  // x and the next note never came
}

TEST_F(PlaySequence, OptionalSettingsChangeWhichKeysArePressed) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> settings;
        std::vector<std::string> events;
        std::vector<KeyEvent> expected;
    };
    const std::vector<std::string> tune = {note_on(0, 62), note_on(10, 64, 64, 9), note_off(10, 62),
                                           note_off(0, 64, 9)};
    const Case cases[] = {
        {"every optional setting at its default plays as without them",
         {{"transpose", 0}, {"auto_transpose", 0}, {"play_percussion", 1}, {"speed_percent", 100}},
         tune,
         {down(x), down(c), up(x), up(c)}},
        {"transpose shifts note-ons and note-offs alike",
         {{"transpose", -2}},
         tune,
         {down(z), down(x), up(z), up(x)}},
        {"play_percussion 0 leaves channel 10 out",
         {{"play_percussion", 0}},
         tune,
         {down(x), up(x)}},
        {"auto_transpose takes C# and D# down to C and D",
         {{"auto_transpose", 1}},
         {note_on(0, 61), note_on(10, 63), note_on(10, 65), note_off(10, 61)},
         {down(z), down(x), down(c), up(z)}},
        {"a shift below 0 folds like any note below the keys",
         {{"transpose", -24}, {"lowest_pitch_name", 4}},
         {note_on(0, 12), note_off(10, 12)},
         {down(z), up(z)}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const auto& [name, value] : c.settings) {
            configure[name] = value;
        }
        sink_.clear();
        play_sequence(write_tune({track(c.events)}), end_, KeyboardPlay{console_});
        EXPECT_EQ(sink_.events(), c.expected) << c.what;
    }
}

TEST_F(PlaySequence, SpeedPercentScalesEveryDueTime) {
    configure["speed_percent"] = 400;
    std::string path = write_tune({track({note_on(0, 60), note_on(800, 62)})});
    play_sequence(path, end_, KeyboardPlay{console_});
    std::vector<testing::TimedKeyEvent> timed = sink_.timed_events();
    ASSERT_EQ(timed.size(), 2U);
    auto apart = timed[1].at - timed[0].at;
    // The file says 800 ms; four times as fast is 200 ms.
    EXPECT_GT(apart, std::chrono::milliseconds(150));
    EXPECT_LT(apart, std::chrono::milliseconds(600));
}

// A play on a clock that jumps: what it does at which moment, in
// milliseconds from its start. The pause chord is pressed at the moments given.
struct JumpingPlay {
    struct Case {
        const char* what;
        std::vector<std::string> events;
        PlayOptions options;
        std::vector<std::uint32_t> presses_ms;
        std::vector<std::string> expected;
    };

    explicit JumpingPlay(const Case& c)
        : keys(
              [this](std::uint32_t count, const system_types::Input* inputs, int) {
                  for (std::uint32_t i = 0; i < count; ++i) {
                      const system_types::KeyBdInput& key = inputs[i].ii.ki;
                      std::string letter = "?";
                      for (const auto& [name, code] : vk) {
                          if (code == key.wScan) {
                              letter = std::string(1, name);
                          }
                      }
                      bool up = (key.dwFlags & system_types::KEYEVENTF_KEYUP) != 0;
                      trace.push_back(letter + (up ? " up" : " down") + at());
                  }
                  return count;
              },
              [this] { trace.push_back("wake" + at()); }) {
        for (std::uint32_t press_ms : c.presses_ms) {
            clock.call_at(PlayClock::time_point{} + std::chrono::milliseconds(press_ms),
                          [this] { presses.press(); });
        }
        options = c.options;
        options.pause = &presses;
        if (c.options.progress) {
            on_progress = [this](const PlayProgress& progress) {
                using std::chrono::milliseconds;
                trace.push_back(
                    "progress " +
                    std::to_string(
                        std::chrono::duration_cast<milliseconds>(progress.played).count()) +
                    "/" +
                    std::to_string(
                        std::chrono::duration_cast<milliseconds>(progress.length).count()) +
                    at());
            };
        }
    }

    std::string at() const {
        return " at " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           clock.now().time_since_epoch())
                                           .count());
    }

    void play(const std::string& path) {
        testing::FunctionReport report(
            [this](const std::string& text) { trace.push_back(text + at()); }, on_progress);
        play_sequence(path, end, KeyboardPlay{report, clock}, options);
    }

    JumpingPlayClock clock;
    StopRequest end;
    PausePresses presses{end};
    PlayOptions options;
    std::function<void(const PlayProgress&)> on_progress;
    std::vector<std::string> trace;
    // Names each key event, and each wake, with its moment in `trace`.
    testing::FunctionKeyOutput keys;
};

PlayOptions with_start(std::chrono::milliseconds start_at) {
    PlayOptions options;
    options.start_at = start_at;
    return options;
}

PlayOptions with_rounds(int rounds, bool progress = false) {
    PlayOptions options;
    options.rounds = rounds;
    options.progress = progress;
    return options;
}

TEST_F(PlaySequence, StartPointRoundsPausesAndProgress) {
    using namespace std::chrono_literals;
    const JumpingPlay::Case cases[] = {
        {"a start point strikes nothing before it, nor a note held at it",
         {note_on(0, 60), note_on(500, 62), note_off(300, 62), note_on(200, 64), note_off(500, 60),
          note_off(0, 64)},
         with_start(1000ms),
         {},
         {"c down at 1000", "z up at 1500", "c up at 1500"}},
        {"a start point at the last message plays what falls due there",
         {note_on(0, 60), note_off(500, 60), note_on(0, 62)},
         with_start(500ms),
         {},
         {"z up at 1000", "x down at 1000"}},
        {"every round after a lead-in of its own",
         {note_on(0, 60), note_off(500, 60)},
         with_rounds(3),
         {},
         {"z down at 1000", "z up at 1500", "z down at 2500", "z up at 3000", "z down at 4000",
          "z up at 4500"}},
        {"a pause lets every held key go; they are not struck again, later ones come late",
         {note_on(0, 60), note_on(500, 62), note_on(500, 64), note_off(200, 60)},
         PlayOptions{},
         {1700, 3000},
         {"z down at 1000", "x down at 1500", "z up at 1700", "x up at 1700", "暂停演奏 at 1700",
          "继续演奏 at 3000", "c down at 4300", "z up at 4500"}},
        {"progress at each second and at each round's end",
         {note_on(0, 60), note_off(1500, 60)},
         with_rounds(2, true),
         {},
         {"progress 0/1500 at 0", "z down at 1000", "progress 1000/1500 at 2000", "z up at 2500",
          "progress 1500/1500 at 2500", "progress 0/1500 at 2500", "z down at 3500",
          "progress 1000/1500 at 4500", "z up at 5000", "progress 1500/1500 at 5000"}},
    };
    for (const JumpingPlay::Case& c : cases) {
        SetUp();
        pressed_key.clear();
        JumpingPlay play(c);
        play.play(write_tune({track(c.events)}));
        EXPECT_EQ(play.trace, c.expected) << c.what;
    }

    // Past the last message there is nothing to play: the play is refused before its lead-in.
    SetUp();
    JumpingPlay past_end({"", {}, with_start(501ms), {}, {}});
    try {
        past_end.play(write_tune({track({note_on(0, 60), note_off(500, 60)})}));
        ADD_FAILURE() << "a start past the end was played";
    } catch (const std::runtime_error& refused) {
        EXPECT_STREQ(refused.what(), "开始时刻 0:00.501 在乐曲结尾之后（乐曲时长 0:00.500）");
    }
    EXPECT_EQ(past_end.trace, std::vector<std::string>{});
}

TEST_F(PlaySequence, ATimedStartStrikesTheStartPointAtTheMomentOfTheSystemClockAsStepped) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::chrono::nanoseconds step;  // of the system clock, at 1.2 s
        PlayOptions options;
        std::vector<std::string> expected;
    };
    // The moment is 5 s ahead of the play's start on the system clock; the tune strikes z at
    // 0, x at 0.5 s and lets z go at 0.8 s.
    const Case cases[] = {
        {"no step: the first note at the moment, the key input woken just before",
         0s,
         PlayOptions{},
         {"wake at 4960", "z down at 5000", "x down at 5500", "z up at 5800"}},
        {"the clock stepped 2 s ahead: the moment comes 2 s sooner",
         2s,
         PlayOptions{},
         {"wake at 2960", "z down at 3000", "x down at 3500", "z up at 3800"}},
        {"stepped 1 s back: 1 s later",
         -1s,
         PlayOptions{},
         {"wake at 5960", "z down at 6000", "x down at 6500", "z up at 6800"}},
        {"stepped past the moment: the tune joined where it stands by then, nothing at once",
         3500ms,
         PlayOptions{},
         {"wake at 2000", "x down at 2000", "z up at 2300"}},
        {"a start point falls due at the moment",
         0s,
         with_start(500ms),
         {"wake at 4960", "x down at 5000", "z up at 5300"}},
        {"a second round after a lead-in of its own, from the tune's start",
         0s,
         with_rounds(2),
         {"wake at 4960", "z down at 5000", "x down at 5500", "z up at 5800", "z down at 6800",
          "x up at 7300", "x down at 7300", "z up at 7600"}},
    };
    for (const Case& c : cases) {
        SetUp();
        pressed_key.clear();
        JumpingPlay play({c.what, {}, c.options, {}, {}});
        testing::SteppedSystemClock system(play.clock);
        play.clock.call_at(PlayClock::time_point{} + 1200ms, [&] { system.step(c.step); });
        std::vector<long long> countdown;
        play.options.timed_start = TimedStart{
            system.start() + 5s, &system,
            [&countdown](std::chrono::seconds left) { countdown.push_back(left.count()); }};
        play.play(write_tune({track({note_on(0, 60), note_on(500, 62), note_off(300, 60)})}));
        EXPECT_EQ(play.trace, c.expected) << c.what;
        EXPECT_EQ(countdown.front(), 5) << c.what;
    }
}

TEST_F(PlaySequence, WithATimedStartTheFocusGuardKeepsTheTimeWhileTheGameIsAway) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        bool timed;     // at the moment 5 s ahead; else after the lead-in
        bool at_start;  // whether the game is in front as the play begins
        std::vector<std::pair<std::uint32_t, bool>> moves_ms;  // the game in front or not, when
        std::vector<std::uint32_t> presses_ms;
        std::vector<std::string> expected;
    };
    // z at 0, x at 0.5 s, c at 1 s, v at 1.5 s, each held 0.4 s. A key-up due after the join
    // is sent although its strike was left out, as from a start point.
    const Case cases[] = {
        {"away at the moment, back 1.1 s later: the tune joined where it stands by then",
         true,
         false,
         {{6100, true}},
         {},
         {"wake at 4960", "请切换到游戏窗口 at 4960", "c up at 6400", "v down at 6500",
          "v up at 6900"}},
        {"away during a note: it is let go, and the tune goes on at once where it stands",
         true,
         true,
         {{5600, false}, {6100, true}},
         {},
         {"wake at 4960", "z down at 5000", "z up at 5400", "x down at 5500", "x up at 5600",
          "焦点离开游戏窗口，暂停演奏 at 5600", "回到游戏窗口，继续演奏 at 6100", "c up at 6400",
          "v down at 6500", "v up at 6900"}},
        {"a pause of the chord while away moves the time as without the focus guard",
         true,
         true,
         {{5600, false}, {6100, true}},
         {5700, 5800},
         {"wake at 4960", "z down at 5000", "z up at 5400", "x down at 5500", "x up at 5600",
          "焦点离开游戏窗口，暂停演奏 at 5600", "暂停演奏 at 5700",
          "回到游戏窗口，继续演奏 at 6100", "x up at 7400", "c down at 7500", "c up at 7900",
          "v down at 8000", "v up at 8400"}},
        {"without a timed start the play goes on after the lead-in where it left off",
         false,
         true,
         {{1600, false}, {2100, true}},
         {},
         {"z down at 1000", "z up at 1400", "x down at 1500", "x up at 1600",
          "焦点离开游戏窗口，暂停演奏 at 1600", "回到游戏窗口，继续演奏 at 2100", "x up at 3400",
          "c down at 3500", "c up at 3900", "v down at 4000", "v up at 4400"}},
    };
    for (const Case& c : cases) {
        SetUp();
        pressed_key.clear();
        testing::SetFocus focus;
        focus.set_game_in_front(c.at_start);
        PlayOptions options;
        options.focus_guard = true;
        JumpingPlay play({c.what, {}, options, c.presses_ms, {}});
        for (const auto& [move_ms, in_front] : c.moves_ms) {
            play.clock.call_at(
                PlayClock::time_point{} + std::chrono::milliseconds(move_ms),
                [&focus, in_front = in_front] { focus.set_game_in_front(in_front); });
        }
        testing::SteppedSystemClock system(play.clock);
        if (c.timed) {
            play.options.timed_start = TimedStart{system.start() + 5s, &system, {}};
        }
        play.play(write_tune(
            {track({note_on(0, 60), note_off(400, 60), note_on(100, 62), note_off(400, 62),
                    note_on(100, 64), note_off(400, 64), note_on(100, 65), note_off(400, 65)})}));
        EXPECT_EQ(play.trace, c.expected) << c.what;
    }
}

TEST_F(PlaySequence, APauseForgetsWhatTheFrameStepPutOff) {
    // The release due at 1010 is held back to 1100 by the frame step; the pause at 1050 lets
    // the key go at once, and that release is not sent again after the resume. The next
    // strike, due at 1200, comes the pause's 1950 ms later and is held its own frame.
    configure["frame_ms"] = 100;
    JumpingPlay play({"", {}, PlayOptions{}, {1050, 2000}, {}});
    play.play(write_tune(
        {track({note_on(0, 60), note_off(10, 60), note_on(190, 60), note_off(10, 60)})}));
    EXPECT_EQ(play.trace,
              (std::vector<std::string>{"z down at 1000", "z up at 1050", "暂停演奏 at 1050",
                                        "继续演奏 at 2000", "z down at 3150", "z up at 3250"}));
}

TEST_F(PlaySequence, UntilStoppedRepeatsUntilTheStopRequest) {
    std::string path = write_tune({track({note_on(0, 60), note_off(100, 60)})});
    int strikes = 0;
    testing::FunctionKeyOutput counting(
        [&](std::uint32_t count, const system_types::Input* inputs, int) {
            if ((inputs[0].ii.ki.dwFlags & system_types::KEYEVENTF_KEYUP) == 0 && ++strikes == 5) {
                end_.request_graceful_stop();
            }
            return count;
        });
    std::vector<std::string> texts;
    testing::FunctionReport report([&](const std::string& text) { texts.push_back(text); });
    JumpingPlayClock clock;
    PlayOptions options;
    options.rounds = 0;
    play_sequence(path, end_, KeyboardPlay{report, clock}, options);
    EXPECT_EQ(strikes, 5);
    EXPECT_EQ(texts, std::vector<std::string>{"停止演奏！"});
}

}  // namespace
}  // namespace velmora
