// The elevated start on Linux: as root the program runs its main at once; as an ordinary user
// it hands its own executable, folder and display to the relaunch helper and ends, silent.
// The relaunch is watched through the probe program, built with a stand-in for pkexec.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

const std::string setpriv = "/usr/bin/setpriv";
// A throwaway unprivileged user and group: nobody, nogroup.
const std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
const std::string still_unprivileged = "已以管理员身份重新启动，但仍没有管理员权限\n";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Waits until `path` exists; the limit only keeps a broken relaunch from hanging the test.
bool wait_for_file(const fs::path& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ElevatedStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || !fs::exists(setpriv)) {
            GTEST_SKIP() << "needs root and setpriv to run a program as an ordinary user";
        }
        // The ordinary user must reach the working folder and write the stand-in's record.
        fs::permissions(work_.path(), fs::perms::all);
        fs::permissions(record_.path(), fs::perms::all);
        // The probe and the stand-in for pkexec (found through PATH) are run from a folder that
        // the ordinary user can reach wherever the build tree lies.
        fs::permissions(helpers_.path(), fs::perms::all);
        const auto executable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
        fs::copy_file(VELMORA_RELAUNCH_STUB, helpers_.path() / "velmora_relaunch_stub");
        fs::permissions(helpers_.path() / "velmora_relaunch_stub", executable);
        fs::copy_file(VELMORA_RELAUNCH_PROBE, probe());
        fs::permissions(probe(), executable);
    }

    // Runs `program` as the unprivileged user, in the working folder.
    ChildProcess start_unprivileged(const std::string& program,
                                    std::map<std::string, std::string> environment = {},
                                    const std::vector<std::string>& arguments = {}) {
        ChildOptions options;
        options.working_directory = work_.path();
        options.environment = std::move(environment);
        options.arguments = as_nobody;
        options.arguments.push_back(program);
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        return ChildProcess(setpriv, options);
    }

    std::string recorded(const std::string& name) const { return read_file(record_.path() / name); }

    TemporaryFolder work_;
    TemporaryFolder record_;
    TemporaryFolder helpers_;

    fs::path probe() const { return helpers_.path() / "relaunch_probe"; }
};

TEST_F(ElevatedStart, WithoutRightsTheHelperGetsTheExecutableFolderAndDisplay) {
    ChildProcess first = start_unprivileged(
        probe().string(), {{"VELMORA_STUB_RECORD", record_.path().string()},
                           {"PATH", helpers_.path().string() + ":" + std::getenv("PATH")},
                           {"DISPLAY", ":42"},
                           {"XAUTHORITY", "/tmp/velmora-cookies"},
                           {"WAYLAND_DISPLAY", "wayland-7"},
                           {"XDG_RUNTIME_DIR", "/run/user/65534"}});
    EXPECT_EQ(first.wait_exit(), 0);
    ASSERT_TRUE(wait_for_file(record_.path() / "copy_status"));
    // The output stays open until the helper and the copy are done; it must stay empty.
    first.wait_for_output("main：");
    EXPECT_EQ(first.output(), "");
    EXPECT_EQ(first.error_output(), "");

    const std::vector<std::string> expected = {
        "/usr/bin/env",
        "--chdir=" + fs::canonical(work_.path()).string(),
        "DISPLAY=:42",
        "XAUTHORITY=/tmp/velmora-cookies",
        "WAYLAND_DISPLAY=wayland-7",
        "XDG_RUNTIME_DIR=/run/user/65534",
        "VELMORA_RELAUNCHED=1",
        fs::canonical(probe()).string(),
    };
    EXPECT_EQ(lines_of(recorded("command")), expected);
    EXPECT_EQ(recorded("parent"), "alive\n");

    // The copy, started with the mark of a relaunch and still without rights, does not ask
    // again: it ends with a message.
    EXPECT_EQ(recorded("copy_status"), "1\n");
    EXPECT_EQ(recorded("copy_error"), still_unprivileged);
    EXPECT_EQ(recorded("copy_output"), "");
    EXPECT_TRUE(fs::is_empty(work_.path()));

    // Run with the rights, the same command starts main in the folder where the user was.
    ChildOptions elevated;
    elevated.working_directory = "/";
    std::vector<std::string> command = lines_of(recorded("command"));
    elevated.arguments.assign(command.begin() + 1, command.end());
    ChildProcess copy(command.front(), elevated);
    EXPECT_EQ(copy.wait_exit(), 0);
    EXPECT_EQ(copy.output(), "main：" + fs::canonical(work_.path()).string() + "\n");
}

TEST_F(ElevatedStart, TheArgumentsOfAStartReachTheElevatedCopy) {
    ChildProcess first =
        start_unprivileged(probe().string(),
                           {{"VELMORA_STUB_RECORD", record_.path().string()},
                            {"PATH", helpers_.path().string() + ":" + std::getenv("PATH")}},
                           {"--live", "1"});
    EXPECT_EQ(first.wait_exit(), 0);
    ASSERT_TRUE(wait_for_file(record_.path() / "copy_status"));
    std::vector<std::string> command = lines_of(recorded("command"));
    ASSERT_GE(command.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(command.end() - 3, command.end()),
              (std::vector<std::string>{fs::canonical(probe()).string(), "--live", "1"}));

    ChildOptions elevated;
    elevated.working_directory = "/";
    elevated.arguments.assign(command.begin() + 1, command.end());
    ChildProcess copy(command.front(), elevated);
    EXPECT_EQ(copy.wait_exit(), 0);
    EXPECT_EQ(copy.output(), "main：" + fs::canonical(work_.path()).string() + " --live 1\n");
}

TEST_F(ElevatedStart, ARelaunchedConsoleWithoutRightsShowsNothingButTheMessage) {
    ChildProcess copy = start_unprivileged(VELMORA_CONSOLE, {{"VELMORA_RELAUNCHED", "1"}});
    EXPECT_EQ(copy.wait_exit(), 1);
    EXPECT_EQ(copy.output(), "");
    EXPECT_EQ(copy.error_output(), still_unprivileged);
    EXPECT_TRUE(fs::is_empty(work_.path()));
}

TEST_F(ElevatedStart, WithRightsTheConsoleRunsMainAtOnce) {
    for (const char* mark : {"", "1"}) {
        write_file(work_.path() / "configure.json", "{}");
        ChildOptions options;
        options.working_directory = work_.path();
        options.environment = {{"VELMORA_RELAUNCHED", mark}};
        ChildProcess console(VELMORA_CONSOLE, options);
        EXPECT_TRUE(console.wait_for_output("当前配置：")) << "mark '" << mark << "'";
        EXPECT_EQ(console.output().rfind("Velmora", 0), 0U);
        EXPECT_EQ(console.error_output(), "");
    }
}

}  // namespace
}  // namespace velmora::testing
