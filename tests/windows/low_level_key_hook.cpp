#include "low_level_key_hook.h"

#include <windows.h>

#include <atomic>

namespace velmora::testing {
namespace {

// The hook procedure has no context argument; one hook is active per process at a time.
std::atomic<LowLevelKeyHook*> active_hook{nullptr};

LRESULT CALLBACK hook_procedure(int code, WPARAM message, LPARAM data) {
    LowLevelKeyHook* hook = active_hook;
    if (code == HC_ACTION && hook != nullptr) {
        const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        hook->record({static_cast<std::uint16_t>(event->scanCode), down,
                      (event->flags & LLKHF_INJECTED) != 0, seconds});
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const HookedKey& key) {
    return out << "0x" << std::hex << key.scan_code << std::dec << (key.down ? " down" : " up")
               << (key.injected ? "" : " (typed)");
}

LowLevelKeyHook::LowLevelKeyHook() {
    active_hook = this;
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return ready_; });
}

LowLevelKeyHook::~LowLevelKeyHook() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    active_hook = nullptr;
}

void LowLevelKeyHook::serve() {
    // The thread's message queue must exist before PostThreadMessageW can reach it.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, hook_procedure, GetModuleHandleW(nullptr), 0);
    {
        std::lock_guard lock(mutex_);
        thread_id_ = GetCurrentThreadId();
        installed_ = hook != nullptr;
        ready_ = true;
    }
    arrived_.notify_all();
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
}

void LowLevelKeyHook::record(const HookedKey& key) {
    {
        std::lock_guard lock(mutex_);
        keys_.push_back(key);
    }
    arrived_.notify_all();
}

std::vector<HookedKey> LowLevelKeyHook::wait_for(std::size_t count,
                                                 std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [this, count] { return keys_.size() >= count; });
    return keys_;
}

std::vector<HookedKey> LowLevelKeyHook::keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

}  // namespace velmora::testing
