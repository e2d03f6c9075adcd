// Two players start one tune together: two console editions, each typing into a key logger on
// an X server of its own, started at different moments with the same --at a few seconds ahead.
// Their first strikes reach the servers within 2 ms of each other and of the moment on the
// system clock. The servers stamp events on the monotonic clock, in milliseconds; the test
// takes the offset between that clock and the system clock to compare them.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "default_settings.h"
#include "midi_writer.h"
#include "moment_today.h"
#include "private_x_server.h"
#include "velmora/core/timing/clock_moment.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int players = 2;
// How far ahead the moment lies when the first player starts, and how much later the second
// one starts.
constexpr auto moment_ahead = 4s;
constexpr auto second_player_later = 1500ms;
constexpr double tolerance_ms = 2;

// 500 ticks a quarter at 500000 µs a quarter: one tick is a millisecond. C4 (z) at the tune's
// start, E4 (c) 200 ms later.
void write_tune(const fs::path& path) {
    MidiFileWriter file(0, 500);
    file.add_track()
        .tempo(0, 500000)
        .note_on(0, 0, 60, 80)
        .note_off(200, 0, 60)
        .note_on(0, 0, 64, 80)
        .note_off(200, 0, 64)
        .end_of_track(0);
    file.write(path);
}

std::int64_t nanoseconds_of(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// The system clock's time less the monotonic clock's, in nanoseconds: of several readings,
// the one taken between the closest two readings of the monotonic clock.
std::int64_t system_less_monotonic_ns() {
    std::int64_t best_gap = INT64_MAX;
    std::int64_t offset = 0;
    for (int i = 0; i < 100; ++i) {
        const std::int64_t before = nanoseconds_of(CLOCK_MONOTONIC);
        const std::int64_t system = nanoseconds_of(CLOCK_REALTIME);
        const std::int64_t after = nanoseconds_of(CLOCK_MONOTONIC);
        if (after - before < best_gap) {
            best_gap = after - before;
            offset = system - (before + after) / 2;
        }
    }
    return offset;
}

// The moment of the monotonic clock, in nanoseconds, that a server's 32-bit timestamp in
// milliseconds stands for: the latest such millisecond not after now, at its middle, since the
// server counts whole milliseconds.
std::int64_t monotonic_ns_of(std::uint32_t server_ms) {
    const std::int64_t now_ms = nanoseconds_of(CLOCK_MONOTONIC) / 1'000'000;
    const std::uint32_t since = static_cast<std::uint32_t>(now_ms) - server_ms;
    return (now_ms - since) * 1'000'000 + 500'000;
}

// The server time of the first press in the key logger's output ("press <keycode> <server
// ms> …"); nothing when there is none.
std::optional<std::uint32_t> first_press_ms(const std::string& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("press ", 0) == 0) {
            std::istringstream words(line);
            std::string kind;
            int keycode = 0;
            std::uint32_t server_ms = 0;
            words >> kind >> keycode >> server_ms;
            return server_ms;
        }
    }
    return std::nullopt;
}

// A player: a key logger on an X server of its own, and Velmora typing into it.
struct Player {
    PrivateXServer server;
    std::unique_ptr<ChildProcess> logger;
    std::unique_ptr<ChildProcess> velmora;

    ChildOptions on_display() const {
        ChildOptions options;
        options.environment = {{"DISPLAY", server.display()}};
        return options;
    }
};

TEST(TimedStartOnX11, TwoPlayersOnTwoServersStrikeTheirFirstNoteAtTheMoment) {
    if (program_on_path("Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb";
    }
    TemporaryFolder folder;
    write_file(folder.path() / "configure.json", settings_file_text(4));
    fs::create_directory(folder.path() / "midi");
    write_tune(folder.path() / "midi" / "tune.mid");

    Player player[players];
    for (Player& p : player) {
        ASSERT_NE(p.server.display(), "") << p.server.failure();
        p.logger = std::make_unique<ChildProcess>(KEY_LOGGER_PATH, p.on_display());
        ASSERT_TRUE(p.logger->wait_for_output("ready\n")) << p.logger->error_output();
    }
    const SystemTime moment = moment_ahead_today(moment_ahead);
    const std::string at = local_time_text(moment);
    for (int i = 0; i < players; ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(second_player_later);
        }
        ChildOptions options = player[i].on_display();
        options.working_directory = folder.path();
        options.arguments = {"--play", "midi/tune.mid", "--at", at};
        player[i].velmora = std::make_unique<ChildProcess>(VELMORA_CONSOLE_PATH, options);
    }

    const std::int64_t offset_ns = system_less_monotonic_ns();
    const std::int64_t moment_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    // Each first strike's time after the moment on the system clock, in milliseconds.
    std::vector<double> lateness_ms;
    for (Player& p : player) {
        EXPECT_EQ(p.velmora->wait_exit(20s), 0) << p.velmora->output() << p.velmora->error_output();
        EXPECT_NE(p.velmora->output().find("合奏倒计时："), std::string::npos)
            << p.velmora->output();
        p.logger->close_stdin();
        ASSERT_EQ(p.logger->wait_exit(), 0) << p.logger->error_output();
        std::optional<std::uint32_t> server_ms = first_press_ms(p.logger->output());
        ASSERT_TRUE(server_ms) << p.logger->output();
        lateness_ms.push_back(
            static_cast<double>(monotonic_ns_of(*server_ms) + offset_ns - moment_ns) / 1e6);
    }
    for (int i = 0; i < players; ++i) {
        std::cout << "player " << i + 1 << ": first strike " << lateness_ms[i]
                  << " ms after the moment\n";
        EXPECT_LE(std::abs(lateness_ms[i]), tolerance_ms) << "player " << i + 1;
    }
    EXPECT_LE(std::abs(lateness_ms[0] - lateness_ms[1]), tolerance_ms);
}

}  // namespace
}  // namespace velmora::testing
