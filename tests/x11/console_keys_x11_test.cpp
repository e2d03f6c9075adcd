// The console edition as a user runs it on Linux: the real Velmora in a working folder of its
// own, a short file chosen on its standard input, and the keys that it types arriving at the
// focused window of another program, the key logger, with the file's timing. As root it
// strikes from a thread under SCHED_FIFO, as the kernel reports the play's threads; where the
// system refuses that, it plays the same keys in time at ordinary priority.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "midi_writer.h"
#include "x11_display_fixture.h"
#include "x11_key_logger.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// 500 ticks per quarter at 500000 µs per quarter: one tick is one millisecond.
constexpr std::uint16_t ticks_per_quarter = 500;
constexpr std::uint32_t us_per_quarter = 500000;

// How many strikes of u the tune ends with, one every 200 ms: the play is still running, with
// u down at the server, when the test ends it with Ctrl+C.
constexpr int final_strikes = 40;

// Every note lies in octave 4, so the octave analysis puts octave 4 on the top row:
// C4 q, E4 e, G4 t, B4 u, and C#4, a black key there, on both its neighbours: C4 q and D4 w.
void write_tune(const std::filesystem::path& path) {
    MidiFileWriter file(0, ticks_per_quarter);
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, us_per_quarter)
        .note_on(0, 0, 60, 80)     //   0 ms: C4 on
        .note_off(200, 0, 60)      // 200 ms: C4 off
        .note_on(0, 0, 64, 80)     //         E4 on
        .note_off(200, 0, 64)      // 400 ms: E4 off
        .note_on(0, 0, 61, 80)     //         C#4 on
        .note_off(300, 0, 61)      // 700 ms: C#4 off
        .note_on(0, 0, 67, 80)     //         G4 on
        .note_off(100, 0, 67)      // 800 ms: G4 off
        .note_on(100, 0, 71, 80);  // 900 ms: B4 on, never off
    for (int strike = 1; strike < final_strikes; ++strike) {
        track.note_on(200, 0, 71, 80);
    }
    track.end_of_track(0);
    file.write(path);
}

struct ExpectedKey {
    KeyStroke stroke;
    std::uint32_t at_ms;  // from the first key event
};

constexpr std::uint8_t q = 24, w = 25, e = 26, t = 28, u = 30;

// The events of the tune up to its first strike of u.
const std::vector<ExpectedKey> opening = {
    {{true, q}, 0},   {{false, q}, 200}, {{true, e}, 200},  {{false, e}, 400},
    {{true, q}, 400}, {{true, w}, 400},  {{false, q}, 700}, {{false, w}, 700},
    {{true, t}, 700}, {{false, t}, 800}, {{true, u}, 900},
};

// One line of the key logger's output: "press 24 <server ms> <local ms>".
LoggedKey parse_logged(const std::string& line) {
    std::istringstream words(line);
    std::string kind;
    int keycode = 0;
    std::uint32_t server_ms = 0;
    words >> kind >> keycode >> server_ms;
    return {kind == "press", static_cast<std::uint8_t>(keycode), server_ms, {}};
}

std::vector<LoggedKey> logged_keys(const std::string& output) {
    std::vector<LoggedKey> keys;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("press ", 0) == 0 || line.rfind("release ", 0) == 0) {
            keys.push_back(parse_logged(line));
        }
    }
    return keys;
}

// The scheduling of each thread of process `pid` as /proc gives it: "<policy> <rt priority>",
// SCHED_OTHER 0 and SCHED_FIFO 1 among the policies.
std::multiset<std::string> thread_schedulings(pid_t pid) {
    std::multiset<std::string> found;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The fields after the command's name in parentheses, from the third (the state) on.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
        if (field.size() > 38) {
            found.insert(field[38] + " " + field[37]);  // policy (41st), rt priority (40th)
        }
    }
    return found;
}

struct StartCase {
    const char* name;
    std::vector<std::string> before;  // the program that starts Velmora, with its arguments
    // While Velmora plays: its striking thread and the key layer's guard thread, or none.
    std::size_t threads_under_fifo;
};

void PrintTo(const StartCase& start, std::ostream* out) {
    *out << start.name;
}

const StartCase start_cases[] = {
    {"AsStarted", {}, 2},
    // Root without CAP_SYS_NICE and with an rtprio limit of 0 may not take SCHED_FIFO.
    {"RaiseRefused",
     {"/usr/bin/setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", "--",
      "/usr/bin/prlimit", "--rtprio=0", "--"},
     0},
};

class ConsoleKeysOnX11 : public KeysAtXDisplay, public ::testing::WithParamInterface<StartCase> {
protected:
    void SetUp() override {
        KeysAtXDisplay::SetUp();
        if (!display_is_ready()) {
            return;
        }
        write_file(folder_.path() / "configure.json", settings_file_text());
        std::filesystem::create_directory(folder_.path() / "midi");
        write_tune(folder_.path() / "midi" / "tune.mid");
    }

    TemporaryFolder folder_;
};

TEST_P(ConsoleKeysOnX11, PlayedTuneReachesTheFocusedWindowInTimeAndCtrlCLeavesNoKeyDown) {
    const StartCase& start = GetParam();
    if (!start.before.empty() && ::geteuid() != 0) {
        GTEST_SKIP() << "takes a capability away from root";
    }
    ChildProcess logger(KEY_LOGGER_PATH, {});
    ASSERT_TRUE(logger.wait_for_output("ready\n")) << logger.error_output();

    ChildOptions options;
    options.working_directory = folder_.path();
    std::filesystem::path program = VELMORA_CONSOLE_PATH;
    if (!start.before.empty()) {
        program = start.before.front();
        options.arguments.assign(start.before.begin() + 1, start.before.end());
        options.arguments.push_back(VELMORA_CONSOLE_PATH);
    }
    ChildProcess velmora(program, options);
    ASSERT_TRUE(velmora.wait_for_output("请输入文件前数字序号：")) << velmora.output();
    velmora.write_stdin("0\n");
    // The third strike of u: the opening has been played and u is held.
    ASSERT_TRUE(logger.wait_for_output("press 30 ", 3, 30s))
        << logger.output() << velmora.output() << velmora.error_output();
    std::multiset<std::string> schedulings = thread_schedulings(velmora.pid());
    if (::geteuid() == 0) {
        EXPECT_EQ(schedulings.count("1 20"), start.threads_under_fifo);
    }
    EXPECT_EQ(schedulings.count("1 20") + schedulings.count("0 0"), schedulings.size())
        << "a thread under a scheduling of its own";
    EXPECT_EQ(velmora.stop(SIGINT), -SIGINT) << velmora.error_output();
    EXPECT_EQ(velmora.output().find("ERR:"), std::string::npos) << velmora.output();

    // Long enough for a key left down to repeat.
    std::this_thread::sleep_for(repeat_delay_at_server() + 300ms);
    EXPECT_EQ(keys_down_at_server(), std::set<std::uint8_t>{}) << "a key stayed down";

    logger.close_stdin();  // the logger ends, and with that all its output is in
    ASSERT_EQ(logger.wait_exit(), 0) << logger.error_output();
    std::vector<LoggedKey> keys = logged_keys(logger.output());
    ASSERT_GT(keys.size(), opening.size()) << logger.output();
    for (std::size_t i = 0; i < opening.size(); ++i) {
        KeyStroke stroke{keys[i].down, keys[i].keycode};
        EXPECT_EQ(stroke, opening[i].stroke) << "event " << i;
        std::int64_t at_ms = std::int64_t{keys[i].server_time_ms} - keys[0].server_time_ms;
        EXPECT_NEAR(at_ms, opening[i].at_ms, 60) << "event " << i << ", " << stroke;
    }
    // Then u struck again and again: let go and pressed at once, and let go at Ctrl+C.
    std::vector<KeyStroke> rest;
    for (std::size_t i = opening.size(); i < keys.size(); ++i) {
        rest.push_back({keys[i].down, keys[i].keycode});
    }
    ASSERT_EQ(rest.size() % 2, 1U) << "u was left down, or a repeat arrived";
    for (std::size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest[i], (KeyStroke{i % 2 == 1, u})) << "event " << opening.size() + i;
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, ConsoleKeysOnX11, ::testing::ValuesIn(start_cases),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velmora::testing
