// The focus facility against the real foreground window: two windows of this process brought
// to the front in turn, named by the foreground check and heard by the hook. Wine brings a
// window forward only with a display (its X11 driver).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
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

// Wine's ntdll exports its version; Windows' does not.
bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// What the watch's callbacks have counted.
class HeardSwitches {
public:
    void count() {
        {
            std::lock_guard lock(mutex_);
            ++calls_;
        }
        heard_.notify_all();
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // True once more than `before` calls have come.
    bool wait_beyond(int before) {
        std::unique_lock lock(mutex_);
        return heard_.wait_for(lock, 10s, [&] { return calls_ > before; });
    }

private:
    std::mutex mutex_;
    std::condition_variable heard_;
    int calls_ = 0;
};

class WindowsFocus : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = FocusWatch::open([this] { heard_.count(); });
        ASSERT_TRUE(opened.ok()) << opened.reason();
        watch_ = std::move(*opened);
    }

    HeardSwitches heard_;
    std::unique_ptr<FocusWatch> watch_;
    TestWindow game_;
    TestWindow dialog_;
};

TEST_F(WindowsFocus, ForegroundWindowIsNamedWithItsProcess) {
    FocusedWindow first{};
    for (int round = 0; round < 6; ++round) {
        const HWND target = round % 2 == 0 ? game_.handle() : dialog_.handle();
        ASSERT_TRUE(bring_to_front(target)) << "round " << round << ": not brought forward";
        auto focused = watch_->focused_window();
        ASSERT_TRUE(focused.ok()) << focused.reason();
        EXPECT_EQ(focused->window, handle_value(target)) << "round " << round;
        EXPECT_EQ(focused->process, GetCurrentProcessId()) << "round " << round;
        if (round == 0) {
            first = *focused;
        } else {
            EXPECT_TRUE(same_program(first, *focused)) << "two windows of one process";
        }
    }
}

TEST_F(WindowsFocus, EachSwitchOfTheForegroundIsHeard) {
    if (under_wine()) {
        // Wine 8 sends EVENT_SYSTEM_FOREGROUND for some switches between two windows of one
        // thread only; the check before each key-down does not depend on it.
        GTEST_SKIP() << "Wine does not report every switch of the foreground window";
    }
    for (int round = 0; round < 6; ++round) {
        const int before = heard_.calls();
        ASSERT_TRUE(bring_to_front(round % 2 == 0 ? game_.handle() : dialog_.handle()))
            << "round " << round << ": not brought forward";
        EXPECT_TRUE(heard_.wait_beyond(before)) << "the switch of round " << round;
    }
}

}  // namespace
}  // namespace velmora::platform
