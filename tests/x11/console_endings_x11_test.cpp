// The console edition ended in every way a user or the system ends it, in the middle of a dense
// tune: no key may stay down at the X server afterwards, and no key release watcher may stay
// behind. Each way of ending runs 30 times on an X server of its own (a private Xvfb), all four
// side by side, since every run spends its first second in the play's lead-in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "midi_writer.h"
#include "private_x_server.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int runs_per_ending = 30;

// The name that the watcher process gives itself.
const std::string watcher_name = "velmora-keyup";

// Base octave 4 fixed, so that the tune's notes land where it says: 60 to 95 on the 21 keys.
const std::string settings = settings_file_text(4);

const std::string split_line = std::string(50, '_') + "\n";

// How long after the play's lead-in the ending comes, at random.
constexpr int earliest_end_ms = 20;
constexpr int latest_end_ms = 400;

// 500 ticks per quarter at 500000 µs per quarter: one tick is one millisecond. Ten seconds of
// three-note chords every 60 ms, each held 150 ms, so that about nine keys are down at any
// moment; F#5 (f and g together) struck every 250 ms and never let go, so that held keys are
// struck again; and C5 (a) held for 800 ms every 2 s, beyond the server's repeat delay.
void write_dense_tune(const fs::path& path) {
    const int white[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77,
                         79, 81, 83, 84, 86, 88, 89, 91, 93, 95};
    struct Note {
        int at_ms;
        bool on;
        int note;
    };
    std::vector<Note> notes;
    for (int chord = 0; chord * 60 < 10000; ++chord) {
        for (int offset : {0, 7, 14}) {
            int note = white[(chord * 3 + offset) % 21];
            notes.push_back({chord * 60, true, note});
            notes.push_back({chord * 60 + 150, false, note});
        }
    }
    for (int at = 0; at < 10000; at += 250) {
        notes.push_back({at, true, 78});
    }
    for (int at = 0; at < 10000; at += 2000) {
        notes.push_back({at + 10, true, 72});
        notes.push_back({at + 810, false, 72});
    }
    // At the same moment a release comes before a press, as a player lifts before striking.
    std::stable_sort(notes.begin(), notes.end(), [](const Note& left, const Note& right) {
        return left.at_ms != right.at_ms ? left.at_ms < right.at_ms : !left.on && right.on;
    });
    MidiFileWriter file(0, 500);
    MidiTrackWriter& track = file.add_track();
    track.tempo(0, 500000);
    int now = 0;
    for (const Note& note : notes) {
        auto delta = static_cast<std::uint32_t>(note.at_ms - now);
        now = note.at_ms;
        if (note.on) {
            track.note_on(delta, 0, note.note, 80);
        } else {
            track.note_off(delta, 0, note.note);
        }
    }
    track.end_of_track(0);
    file.write(path);
}

// The keycodes that the server of `display` holds down, through a connection of the test's.
std::set<std::uint8_t> keys_down_on(const std::string& display) {
    std::set<std::uint8_t> down;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        xcb_query_keymap_reply_t* keymap =
            xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
        if (keymap != nullptr) {
            for (int keycode = 8; keycode < 256; ++keycode) {
                if (keymap->keys[keycode / 8] & (1 << (keycode % 8))) {
                    down.insert(static_cast<std::uint8_t>(keycode));
                }
            }
            std::free(keymap);
        }
    }
    xcb_disconnect(connection);
    return down;
}

// Lets go of `keys` on `display`, so that a run that failed does not fail the runs after it.
void release_on(const std::string& display, const std::set<std::uint8_t>& keys) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    for (std::uint8_t keycode : keys) {
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Key release watchers of this test's programs still running for `display` (told apart by the
// DISPLAY that they inherited). The test is the subreaper of everything that its children leave
// behind, so its watchers are its children, and those that have ended are its zombies, reaped
// here. Other programs' watchers, whose display may once have had the same name, are not ours.
std::vector<pid_t> watchers_on(const std::string& display) {
    std::vector<pid_t> running;
    const std::string entry = "DISPLAY=" + display;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (file_text(process.path() / "comm") != watcher_name + "\n") {
            continue;
        }
        const std::string stat = file_text(process.path() / "stat");
        std::size_t after_name = stat.rfind(')');
        auto pid = static_cast<pid_t>(std::stol(name));
        if (after_name == std::string::npos ||
            std::stol(stat.substr(stat.find(' ', after_name + 2) + 1)) != ::getpid()) {
            continue;
        }
        if (stat.compare(after_name + 2, 1, "Z") == 0) {
            ::waitpid(pid, nullptr, WNOHANG);
            continue;
        }
        std::string environment = file_text(process.path() / "environ");
        std::istringstream entries(environment);
        for (std::string variable; std::getline(entries, variable, '\0');) {
            if (variable == entry) {
                running.push_back(pid);
            }
        }
    }
    return running;
}

// Presses `keycode` on `display` through a connection of the test's, as another program (or
// the user's own keyboard) would hold a key.
void press_on(const std::string& display, std::uint8_t keycode) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    xcb_test_fake_input(connection, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// The space bar: no key of the instrument.
constexpr std::uint8_t space_keycode = 65;

enum class Ending { kill, abort, two_terms, timeout };

std::string name_of(Ending ending) {
    switch (ending) {
        case Ending::kill:
            return "SIGKILL";
        case Ending::abort:
            return "SIGABRT";
        case Ending::two_terms:
            return "two SIGTERMs 1 ms apart";
        case Ending::timeout:
            return "timeout(1)";
    }
    return {};
}

struct EndedRun {
    std::optional<int> status;
    bool played = false;                 // the play's split line had come
    std::set<std::uint8_t> down_before;  // just before a signal of the test's own
    std::set<std::uint8_t> down_after;   // once the program and its watcher had gone
    std::vector<pid_t> watchers_left;    // still running 3 s after the program's end
    std::chrono::milliseconds watcher_linger{0};
    std::chrono::milliseconds took{0};
    bool space_kept = false;  // the key that another program held stayed down
    std::string output;
};

// One way of ending, run after run on an X server of its own.
class Lane {
public:
    Lane(Ending ending, const fs::path& folder, unsigned seed)
        : ending_(ending), folder_(folder), random_(seed) {}

    void run_all() {
        PrivateXServer server;
        if (server.display().empty()) {
            failure_ = server.failure();
            return;
        }
        display_ = server.display();
        for (int i = 0; i < runs_per_ending; ++i) {
            runs_.push_back(run_once());
        }
    }

    Ending ending() const { return ending_; }
    const std::vector<EndedRun>& runs() const { return runs_; }
    const std::string& failure() const { return failure_; }

private:
    EndedRun run_once() {
        EndedRun run;
        const Clock::time_point started = Clock::now();
        std::uniform_int_distribution<int> end_after(earliest_end_ms, latest_end_ms);
        const auto into_tune = std::chrono::milliseconds(end_after(random_));
        // In the runs ended by SIGKILL another program holds the space bar meanwhile: the
        // watcher must leave it down.
        const bool space_held = ending_ == Ending::kill;
        if (space_held) {
            press_on(display_, space_keycode);
        }
        ChildOptions options;
        options.working_directory = folder_;
        options.environment = {{"DISPLAY", display_}};
        std::unique_ptr<ChildProcess> velmora;
        if (ending_ == Ending::timeout) {
            // The program's start, up to the play's split line, as the last run took it.
            auto duration = std::chrono::duration<double>(start_to_play_ + 1s + into_tune);
            options.arguments = {std::to_string(duration.count()), VELMORA_CONSOLE_PATH};
            velmora = std::make_unique<ChildProcess>(program_on_path("timeout"), options);
        } else {
            velmora = std::make_unique<ChildProcess>(VELMORA_CONSOLE_PATH, options);
        }
        velmora->write_stdin("0\n");
        // Two split lines frame the settings, the third begins the play.
        run.played = velmora->wait_for_output(split_line, 3, 20s);
        if (ending_ == Ending::timeout) {
            if (run.played) {
                start_to_play_ =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            }
            run.status = velmora->wait_exit(20s);
        } else {
            std::this_thread::sleep_for(1s + into_tune);
            run.down_before = keys_down_on(display_);
            const int signal_number = ending_ == Ending::kill    ? SIGKILL
                                      : ending_ == Ending::abort ? SIGABRT
                                                                 : SIGTERM;
            ::kill(velmora->pid(), signal_number);
            if (ending_ == Ending::two_terms) {
                std::this_thread::sleep_for(1ms);
                ::kill(velmora->pid(), SIGTERM);
            }
            run.status = velmora->wait_exit(20s);
        }
        const Clock::time_point ended = Clock::now();
        run.output = velmora->output() + velmora->error_output();
        velmora.reset();

        for (;;) {
            run.watchers_left = watchers_on(display_);
            if (run.watchers_left.empty() || Clock::now() - ended > 3s) {
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        run.watcher_linger =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ended);
        run.down_after = keys_down_on(display_);
        if (space_held) {
            run.space_kept = run.down_after.erase(space_keycode) == 1;
            release_on(display_, {space_keycode});
        }
        if (!run.down_after.empty()) {
            release_on(display_, run.down_after);
        }
        run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        return run;
    }

    Ending ending_;
    fs::path folder_;
    std::mt19937 random_;
    std::string display_;
    std::chrono::milliseconds start_to_play_{150};
    std::vector<EndedRun> runs_;
    std::string failure_;
};

std::string keys_text(const std::set<std::uint8_t>& keys) {
    std::string text;
    for (std::uint8_t keycode : keys) {
        text += (text.empty() ? "" : " ") + std::to_string(keycode);
    }
    return text;
}

TEST(ConsoleEndings, NoKeyStaysDownAndNoWatcherStaysBehindHoweverThePlayEnds) {
    if (program_on_path("Xvfb").empty() || program_on_path("timeout").empty()) {
        GTEST_SKIP() << "needs Xvfb and timeout(1)";
    }
    // Watchers that outlive their program are reparented here, where the test can see them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    // abort() would leave a core file in the working folder.
    rlimit no_core{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    // Spawned programs keep ignored signals ignored, and ours then leaves them so.
    std::signal(SIGTERM, SIG_DFL);

    TemporaryFolder folder;
    write_file(folder.path() / "configure.json", settings);
    fs::create_directory(folder.path() / "midi");
    write_dense_tune(folder.path() / "midi" / "dense.mid");

    std::vector<std::unique_ptr<Lane>> lanes;
    unsigned seed = 10;
    for (Ending ending : {Ending::kill, Ending::abort, Ending::two_terms, Ending::timeout}) {
        lanes.push_back(std::make_unique<Lane>(ending, folder.path(), ++seed));
    }
    std::vector<std::thread> threads;
    for (auto& lane : lanes) {
        threads.emplace_back([&lane] { lane->run_all(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    const std::map<Ending, int> expected_status = {{Ending::kill, -SIGKILL},
                                                   {Ending::abort, -SIGABRT},
                                                   {Ending::two_terms, -SIGTERM},
                                                   {Ending::timeout, 124}};
    for (const auto& lane : lanes) {
        const std::string how = name_of(lane->ending());
        ASSERT_EQ(lane->failure(), "") << how;
        ASSERT_EQ(lane->runs().size(), static_cast<std::size_t>(runs_per_ending)) << how;
        int keys_down_before = 0;
        std::vector<std::int64_t> took;
        std::int64_t longest_linger = 0;
        for (std::size_t i = 0; i < lane->runs().size(); ++i) {
            const EndedRun& run = lane->runs()[i];
            const std::string which = how + ", run " + std::to_string(i + 1);
            EXPECT_TRUE(run.played) << which << ": the play did not begin\n" << run.output;
            EXPECT_EQ(run.status, expected_status.at(lane->ending())) << which << "\n"
                                                                      << run.output;
            EXPECT_EQ(keys_text(run.down_after), "") << which << ": keys left down";
            EXPECT_TRUE(run.watchers_left.empty()) << which << ": a watcher stayed behind";
            if (lane->ending() == Ending::kill) {
                EXPECT_TRUE(run.space_kept) << which << ": a key that another program held";
            }
            keys_down_before += run.down_before.empty() ? 0 : 1;
            took.push_back(run.took.count());
            longest_linger = std::max<std::int64_t>(longest_linger, run.watcher_linger.count());
        }
        if (lane->ending() != Ending::timeout) {
            // Evidence that the endings came in the middle of the tune, keys held.
            EXPECT_GE(keys_down_before, runs_per_ending * 9 / 10) << how;
        }
        std::sort(took.begin(), took.end());
        std::cout << how << ": " << took.size() << " runs, each " << took.front() << " to "
                  << took.back() << " ms (median " << took[took.size() / 2]
                  << " ms); keys down just before the end in "
                  << (lane->ending() == Ending::timeout ? std::string("(not looked at)")
                                                        : std::to_string(keys_down_before))
                  << "; a watcher outlived its program by at most " << longest_linger << " ms\n";
    }
}

}  // namespace
}  // namespace velmora::testing

namespace velmora::testing {
namespace {

// A server that stops answering in the middle of the play: the ending signal still ends the
// program, after the bounded wait for its releases, and the watcher ends too.
TEST(ConsoleEndings, ServerThatStopsAnsweringDoesNotHoldUpTheEnd) {
    if (program_on_path("Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    std::signal(SIGTERM, SIG_DFL);
    TemporaryFolder folder;
    write_file(folder.path() / "configure.json", settings);
    fs::create_directory(folder.path() / "midi");
    write_dense_tune(folder.path() / "midi" / "dense.mid");
    PrivateXServer server;
    ASSERT_NE(server.display(), "") << server.failure();

    ChildOptions options;
    options.working_directory = folder.path();
    options.environment = {{"DISPLAY", server.display()}};
    ChildProcess velmora(VELMORA_CONSOLE_PATH, options);
    velmora.write_stdin("0\n");
    ASSERT_TRUE(velmora.wait_for_output(split_line, 3)) << velmora.output();
    std::this_thread::sleep_for(1200ms);
    ::kill(server.pid(), SIGSTOP);
    std::this_thread::sleep_for(50ms);  // the player now waits for the server, in mid-tune
    const Clock::time_point signalled = Clock::now();
    ::kill(velmora.pid(), SIGTERM);
    std::optional<int> status = velmora.wait_exit(10s);
    const auto to_end = Clock::now() - signalled;
    std::vector<pid_t> watchers = watchers_on(server.display());
    for (auto waited = 0ms; !watchers.empty() && waited < 10s; waited += 10ms) {
        std::this_thread::sleep_for(10ms);
        watchers = watchers_on(server.display());
    }
    const auto to_watcher_end = Clock::now() - signalled;
    ::kill(server.pid(), SIGCONT);

    EXPECT_EQ(status, -SIGTERM) << "the program did not end\n" << velmora.error_output();
    EXPECT_TRUE(watchers.empty()) << "the watcher did not end";
    std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(to_end).count()
              << " ms after SIGTERM, its watcher "
              << std::chrono::duration_cast<std::chrono::milliseconds>(to_watcher_end).count()
              << " ms after SIGTERM\n";
}

}  // namespace
}  // namespace velmora::testing
