// The focus on Windows: key events reach the foreground window (GetForegroundWindow), whose
// process is its owner. The watch's thread holds an out-of-context SetWinEventHook for
// EVENT_SYSTEM_FOREGROUND, whose calls the thread's message loop delivers.
#include "velmora/platform/focus.h"

#include <windows.h>

#include <future>
#include <thread>

#include "windows_text.h"

namespace velmora::platform {

struct FocusWatch::Impl {
    ~Impl();
    void run_hook(std::promise<system_types::Outcome>& started);

    FocusChangeCallback on_change;
    DWORD thread_id = 0;
    std::thread thread;
};

namespace {

// The watch whose hook this thread holds: a WinEventProc gets no context of its own, and it
// is called on the thread that set the hook.
thread_local FocusWatch::Impl* hooked_watch = nullptr;

void CALLBACK foreground_moved(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    if (hooked_watch != nullptr) {
        hooked_watch->on_change();
    }
}

}  // namespace

FocusWatch::Impl::~Impl() {
    if (thread.joinable()) {
        PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
        thread.join();
    }
}

void FocusWatch::Impl::run_hook(std::promise<system_types::Outcome>& started) {
    // A thread has a message queue only once it asks for a message: made before it is
    // reported started, so that the destructor's WM_QUIT is never lost.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    thread_id = GetCurrentThreadId();
    hooked_watch = this;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                         foreground_moved, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) {
        started.set_value(system_types::Failure{"无法监听前台窗口的切换（SetWinEventHook）：" +
                                                windows::system_error_text(GetLastError())});
        return;
    }
    started.set_value(system_types::Outcome{});
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    UnhookWinEvent(hook);
}

system_types::Result<std::unique_ptr<FocusWatch>> FocusWatch::open(FocusChangeCallback on_change) {
    auto impl = std::make_unique<Impl>();
    impl->on_change = std::move(on_change);
    std::promise<system_types::Outcome> started;
    std::future<system_types::Outcome> started_future = started.get_future();
    impl->thread = std::thread([watch = impl.get(), &started] { watch->run_hook(started); });
    system_types::Outcome hooked = started_future.get();
    if (!hooked.ok()) {
        impl->thread.join();
        return system_types::Failure{hooked.reason()};
    }
    return std::make_unique<FocusWatch>(std::move(impl));
}

FocusWatch::FocusWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FocusWatch::~FocusWatch() = default;

system_types::Result<FocusedWindow> FocusWatch::focused_window() {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) {
        return FocusedWindow{};  // between two windows of a switch
    }
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return FocusedWindow{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(foreground)),
                         process, 0};
}

}  // namespace velmora::platform
