// The progress line of the console edition in a terminal: the real `Velmora --play` on a
// pseudo-terminal, its bytes read as the terminal gets them. (In a pipe it prints no such line:
// see command_options_test.)
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "smf_bytes.h"
#include "velmora/core/timing/clock_moment.h"

namespace velmora::testing {
namespace {

struct TerminalRun {
    std::string bytes;
    int status = -1;
};

// Runs the console edition with `arguments` in `folder`, its three streams on a terminal of its
// own that passes bytes through unchanged (no "\r" added before "\n"); gives all it wrote.
TerminalRun run_on_terminal(const std::filesystem::path& folder,
                            const std::vector<std::string>& arguments) {
    int master = -1;
    int slave = -1;
    TerminalRun run;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
        return run;
    }
    termios modes{};
    ::tcgetattr(slave, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &modes);
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(master);
        ::close(slave);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<char*> argv = {const_cast<char*>(VELMORA_CONSOLE)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(VELMORA_CONSOLE, argv.data());
        ::_exit(127);
    }
    ::close(slave);
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            run.bytes.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child and its terminal are gone
        }
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "the play needs an X display; DISPLAY is not set";
        }
        std::filesystem::create_directory(folder_.path() / "midi");
        // 1.5 s: one note held to the end.
        write_file(folder_.path() / "midi" / "tune.mid",
                   smf({track({note_on(0, 60), note_off(1500, 60)})}, 1, 500));
    }

    TemporaryFolder folder_;
};

TEST_F(ProgressLine, KeptUpToDateInPlaceRoundAfterRound) {
    struct Case {
        const char* what;
        std::string settings;
        std::string expected;
    };
    const std::string split = std::string(50, '_') + "\n";
    const Case cases[] = {
        {"off: the texts are as without the setting", R"({"lowest_pitch_name": 4})", split},
        {"on, two rounds: one line rewritten in place, ended with the play",
         R"({"lowest_pitch_name": 4, "show_progress": 1, "repeat_count": 2})",
         split + "\r演奏进度：0:00 / 0:02\r演奏进度：0:01 / 0:02\r演奏进度：0:02 / 0:02"
                 "\r演奏进度：0:00 / 0:02\r演奏进度：0:01 / 0:02\r演奏进度：0:02 / 0:02\n"},
    };
    for (const Case& c : cases) {
        write_file(folder_.path() / "configure.json", c.settings);
        TerminalRun run = run_on_terminal(folder_.path(), {"--play", "midi/tune.mid"});
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.bytes;
        EXPECT_EQ(run.bytes, c.expected) << c.what;
    }
}

TEST_F(ProgressLine, ATimedStartCountsDownInPlaceAndTheProgressLineTakesItsPlace) {
    write_file(folder_.path() / "configure.json",
               R"({"lowest_pitch_name": 4, "show_progress": 1})");
    const SystemTime moment = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::system_clock::now() + std::chrono::seconds(3));
    TerminalRun run = run_on_terminal(folder_.path(),
                                      {"--play", "midi/tune.mid", "--at", local_time_text(moment)});
    EXPECT_EQ(run.status, 0) << run.bytes;
    // The clock's state and the split line, then the seconds left from when the play was ready.
    const std::regex expected(
        "系统时钟(已同步(（估计误差 [0-9]+ ms）)?|未同步，合奏可能不齐)\n_{50}\n"
        "(\r合奏倒计时：0:0[23])*\r合奏倒计时：0:01"
        "\r演奏进度：0:00 / 0:02\r演奏进度：0:01 / 0:02\r演奏进度：0:02 / 0:02\n");
    EXPECT_TRUE(std::regex_match(run.bytes, expected)) << run.bytes;
}

}  // namespace
}  // namespace velmora::testing
