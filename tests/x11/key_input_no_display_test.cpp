// What open_key_input says when key events cannot reach an X server. Each test sets up the
// environment before the layer's first use in its process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "child_process.h"
#include "velmora/platform/key_input.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

std::uint32_t press_z() {
    std::uint32_t extra = 0;
    system_types::Input input{};
    input.type = system_types::INPUT_KEYBOARD;
    input.ii.ki.wScan = 0x2C;
    input.ii.ki.dwFlags = system_types::KEYEVENTF_SCANCODE;
    input.ii.ki.dwExtraInfo = &extra;
    return platform::send_input(1, &input, static_cast<int>(sizeof(system_types::Input)));
}

TEST(KeyInputWithoutDisplay, UnsetDisplayIsNamedAndNoEventIsSent) {
    ::unsetenv("DISPLAY");
    EXPECT_EQ(platform::open_key_input().reason(), "无法连接 X 显示服务器（DISPLAY 未设置）");
    EXPECT_EQ(press_z(), 0U);
}

TEST(KeyInputWithoutDisplay, DisplayWithoutServerIsNamed) {
    // A display number that no server listens on.
    ::setenv("DISPLAY", ":32767", 1);
    system_types::Outcome opened = platform::open_key_input();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.reason().rfind("无法连接 X 显示服务器（DISPLAY=:32767）：", 0), 0U)
        << opened.reason();
    EXPECT_EQ(press_z(), 0U);
}

TEST(KeyInputWithoutDisplay, ServerWithoutXtestIsNamed) {
    const char* xvfb = "/usr/bin/Xvfb";
    if (::access(xvfb, X_OK) != 0) {
        GTEST_SKIP() << "needs Xvfb to start a server without XTEST";
    }
    // The server picks a free display and writes its number once it takes connections.
    testing::ChildOptions options;
    options.arguments = {"-displayfd", "1",       "-nolisten", "tcp",       "-extension",
                         "XTEST",      "-screen", "0",         "320x200x24"};
    testing::ChildProcess server(xvfb, options);
    ASSERT_TRUE(server.wait_for_output("\n", 1, 30s)) << "Xvfb did not start";
    const std::string display = ":" + server.output().substr(0, server.output().find('\n'));
    ::setenv("DISPLAY", display.c_str(), 1);

    EXPECT_EQ(platform::open_key_input().reason(),
              "X 显示服务器（DISPLAY=" + display + "）没有 XTEST 扩展，无法发送按键");
    EXPECT_EQ(press_z(), 0U);
    server.stop(SIGTERM);
}

}  // namespace
}  // namespace velmora
