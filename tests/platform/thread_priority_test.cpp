// The striking thread's scheduling under Linux, as the kernel reports it: raised to SCHED_FIFO
// where the process may, back to what it had once the play ends, and left at ordinary priority,
// without a failure, where the system refuses (an ordinary user with an rtprio limit of 0).
// Each case runs in a child process of its own, so that the test's own thread stays as it is.
#include "velmora/platform/precise_timing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace velmora::platform {
namespace {

constexpr uid_t nobody = 65534;

// What the thread was given and what it had after the raise had ended, as the child saw them.
struct Seen {
    std::string during;
    std::string after;
    bool granted = false;
};

// Runs `prepare` and then the raise in a child process; gives what the child saw.
Seen raise_in_child(const std::function<bool()>& prepare) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string report = "prepare failed\n\n0";
        if (prepare()) {
            std::string during;
            bool granted = false;
            {
                ThreadAheadOfOrdinaryWork ahead;
                during = this_thread_scheduling();
                granted = ahead.granted();
            }
            report = during + "\n" + this_thread_scheduling() + "\n" + (granted ? "1" : "0");
        }
        ssize_t written = ::write(pipe_ends[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    Seen seen;
    std::size_t first = report.find('\n');
    std::size_t second = report.find('\n', first + 1);
    seen.during = report.substr(0, first);
    seen.after = report.substr(first + 1, second - first - 1);
    seen.granted = report.substr(second + 1) == "1";
    return seen;
}

bool may_raise() {
    rlimit limit{};
    return ::geteuid() == 0 || (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur >= 20);
}

TEST(ThreadAheadOfOrdinaryWork, RaisedToFifoWhereAllowedAndBackAtTheEnd) {
    if (!may_raise()) {
        GTEST_SKIP() << "needs root or an rtprio limit of at least 20";
    }
    Seen seen = raise_in_child([] { return true; });
    EXPECT_TRUE(seen.granted);
    EXPECT_EQ(seen.during, "SCHED_FIFO 20");
    EXPECT_EQ(seen.after, "SCHED_OTHER 0");
}

TEST(ThreadAheadOfOrdinaryWork, RefusedRaiseLeavesTheThreadAsItWas) {
    Seen seen = raise_in_child([] {
        rlimit none{0, 0};
        if (::setrlimit(RLIMIT_RTPRIO, &none) != 0) {
            return false;
        }
        // Root may take any policy whatever its limit: an ordinary user may not.
        return ::geteuid() != 0 || (::setgid(nobody) == 0 && ::setuid(nobody) == 0);
    });
    EXPECT_FALSE(seen.granted);
    EXPECT_EQ(seen.during, "SCHED_OTHER 0");
    EXPECT_EQ(seen.after, "SCHED_OTHER 0");
}

}  // namespace
}  // namespace velmora::platform
