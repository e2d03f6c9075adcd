// The focus facility against the real foreground window: two windows of this process brought
// to the front in turn, named by the foreground check and heard by the hook.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "velmora/platform/focus.h"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;

std::uint64_t handle_value(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// A visible top-level window of this thread, destroyed with the object.
class TestWindow {
public:
    TestWindow() {
        window_ = CreateWindowExW(0, L"STATIC", L"Velmora focus test", WS_OVERLAPPEDWINDOW, 0, 0,
                                  200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(window_, SW_SHOW);
    }
    ~TestWindow() { DestroyWindow(window_); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Brings `window` to the front, pumping this thread's messages while the system does it.
bool bring_to_front(HWND window) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        SetForegroundWindow(window);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (GetForegroundWindow() == window) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

TEST(WindowsFocus, ForegroundWindowIsNamedWithItsProcessAndEachSwitchIsHeard) {
    std::mutex mutex;
    std::condition_variable heard;
    int calls = 0;
    auto opened = FocusWatch::open([&] {
        {
            std::lock_guard lock(mutex);
            ++calls;
        }
        heard.notify_all();
    });
    ASSERT_TRUE(opened.ok()) << opened.reason();
    FocusWatch& watch = **opened;
    TestWindow game;
    TestWindow dialog;
    FocusedWindow first{};
    for (int round = 0; round < 6; ++round) {
        const HWND target = round % 2 == 0 ? game.handle() : dialog.handle();
        int calls_before = 0;
        {
            std::lock_guard lock(mutex);
            calls_before = calls;
        }
        ASSERT_TRUE(bring_to_front(target)) << "the system did not bring the window forward";
        auto focused = watch.focused_window();
        ASSERT_TRUE(focused.ok()) << focused.reason();
        EXPECT_EQ(focused->window, handle_value(target)) << "round " << round;
        EXPECT_EQ(focused->process, GetCurrentProcessId()) << "round " << round;
        if (round == 0) {
            first = *focused;
        } else {
            EXPECT_TRUE(same_program(first, *focused)) << "two windows of one process";
        }
        std::unique_lock lock(mutex);
        EXPECT_TRUE(heard.wait_for(lock, 10s, [&] { return calls > calls_before; }))
            << "the switch of round " << round << " was not heard";
    }
}

}  // namespace
}  // namespace velmora::platform
