// What asking the focus costs a play, which asks it before each key-down: the time of
// focused_window() while the focus stays in the game's window (the tests' key logger), the
// time of the first question after the focus has moved to another window and back, and, for
// scale, the time of the key-down and key-up that one strike sends.
// Usage: velmora_bench_focus [rounds]   (needs DISPLAY; scripts/with_xvfb.sh gives one)
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "process_usage.h"
#include "velmora/platform/focus.h"
#include "velmora/platform/key_input.h"
#include "x11_key_logger.h"
#include "xcb_owners.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::platform::FocusedWindow;
using velmora::platform::FocusWatch;

double microseconds(Clock::duration span) {
    return std::chrono::duration<double, std::micro>(span).count();
}

// The focused window, or an exception saying why it could not be asked.
FocusedWindow ask(FocusWatch& watch) {
    auto focused = watch.focused_window();
    if (!focused.ok()) {
        throw std::runtime_error(focused.reason());
    }
    return *focused;
}

// How long one question takes, in µs; throws when it names another window than `expected`.
double timed_question(FocusWatch& watch, std::uint64_t expected) {
    const Clock::time_point start = Clock::now();
    const FocusedWindow focused = ask(watch);
    const double spent = microseconds(Clock::now() - start);
    if (focused.window != expected) {
        throw std::runtime_error("焦点不在预期的窗口上");
    }
    return spent;
}

bool send_z(bool down) {
    velmora::system_types::Input input{};
    input.type = velmora::system_types::INPUT_KEYBOARD;
    input.ii.ki.wScan = 0x2C;
    input.ii.ki.dwFlags = velmora::system_types::KEYEVENTF_SCANCODE |
                          (down ? 0 : velmora::system_types::KEYEVENTF_KEYUP);
    return velmora::platform::send_input(1, &input, static_cast<int>(sizeof input)) == 1;
}

// Moves the input focus to `window` and waits until the server has done it.
void move_focus(xcb_connection_t* connection, std::uint64_t window) {
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_NONE, static_cast<xcb_window_t>(window),
                        XCB_CURRENT_TIME);
    velmora::platform::x11::XcbPointer<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 10000;
    try {
        if (velmora::system_types::Outcome opened = velmora::platform::open_key_input();
            !opened.ok()) {
            throw std::runtime_error(opened.reason());
        }
        auto opened = FocusWatch::open([] {});
        if (!opened.ok()) {
            throw std::runtime_error(opened.reason());
        }
        FocusWatch& watch = **opened;
        velmora::testing::X11KeyLogger chat;
        const std::uint64_t chat_window = ask(watch).window;
        velmora::testing::X11KeyLogger game;
        const std::uint64_t game_window = ask(watch).window;
        velmora::platform::x11::XcbConnection mover(xcb_connect(nullptr, nullptr));
        if (xcb_connection_has_error(mover.get())) {
            throw std::runtime_error("无法连接 X 显示服务器");
        }

        std::vector<double> steady_us, after_move_us, strike_us;
        for (int round = 0; round < rounds; ++round) {
            steady_us.push_back(timed_question(watch, game_window));
        }
        for (int round = 0; round < rounds / 10; ++round) {
            move_focus(mover.get(), chat_window);
            (void)timed_question(watch, chat_window);
            move_focus(mover.get(), game_window);
            after_move_us.push_back(timed_question(watch, game_window));
        }
        for (int round = 0; round < rounds / 10; ++round) {
            const Clock::time_point start = Clock::now();
            if (!send_z(true) || !send_z(false)) {
                throw std::runtime_error("send_input 未能发送按键");
            }
            strike_us.push_back(microseconds(Clock::now() - start));
        }
        using velmora::bench::percentile;
        std::printf(
            "rounds=%d check_median_us=%.1f check_p99_us=%.1f check_max_us=%.1f "
            "after_move_median_us=%.1f after_move_max_us=%.1f strike_send_median_us=%.1f\n",
            rounds, percentile(steady_us, 0.5), percentile(steady_us, 0.99),
            percentile(steady_us, 1.0), percentile(after_move_us, 0.5),
            percentile(after_move_us, 1.0), percentile(strike_us, 0.5));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
