#include "xtest_key_layer.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>

#include "velmora/platform/precise_timing.h"

namespace velmora::platform::x11 {
namespace {

// The name that `ps -L` and `top -H` show for the guard thread (at most 15 bytes).
constexpr char guard_thread_name[] = "velmora-guard";

// How long before the server's repeat delay a held key is released there: enough for a
// guard thread woken a little late on a busy machine, and never more than half the delay.
constexpr std::chrono::milliseconds release_margin{100};

// How long a key stays down at the server before the guard releases it there.
std::chrono::steady_clock::duration hold_before_repeat(std::chrono::milliseconds repeat_delay) {
    std::chrono::steady_clock::duration margin =
        std::min<std::chrono::steady_clock::duration>(release_margin, repeat_delay / 2);
    return repeat_delay - margin;
}

void close_layer_at_exit() {
    XtestKeyLayer::instance().close_for_exit();
}

}  // namespace

XtestKeyLayer& XtestKeyLayer::instance() {
    // Never destroyed: exit handlers and the termination watcher may reach it on any thread
    // until the very end of the process.
    static XtestKeyLayer* const layer = [] {
        auto* created = new XtestKeyLayer();
        std::atexit(close_layer_at_exit);
        return created;
    }();
    return *layer;
}

system_types::Outcome XtestKeyLayer::open() {
    std::lock_guard lock(mutex_);
    return open_locked();
}

bool XtestKeyLayer::send(std::uint8_t keycode, bool down) {
    std::lock_guard lock(mutex_);
    return send_locked(keycode, down);
}

bool XtestKeyLayer::hold_focus_at(std::uint32_t focus) {
    std::lock_guard lock(mutex_);
    if (closed_ || (!keyboard_ && !open_locked().ok())) {
        return false;
    }
    if (server_grabbed_) {
        keyboard_->ungrab_server();
    }
    server_grabbed_ = keyboard_->grab_server_while_focus_is(focus);
    if (!server_grabbed_) {
        drop_connection_if_broken_locked();
    }
    return server_grabbed_;
}

void XtestKeyLayer::let_focus_move() {
    std::lock_guard lock(mutex_);
    if (server_grabbed_ && keyboard_) {
        keyboard_->ungrab_server();
    }
    server_grabbed_ = false;
}

void XtestKeyLayer::wake_server() {
    std::lock_guard lock(mutex_);
    if (closed_ || (!keyboard_ && !open_locked().ok())) {
        return;
    }
    keyboard_->round_trip();
    drop_connection_if_broken_locked();
}

void XtestKeyLayer::release_all() {
    std::lock_guard lock(mutex_);
    release_all_locked();
}

void XtestKeyLayer::close_for_exit() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        release_all_locked();
        closed_ = true;
    }
    guard_wake_.notify_all();
    if (guard_.joinable() && guard_.get_id() != std::this_thread::get_id()) {
        guard_.join();
    }
    std::lock_guard lock(mutex_);
    keyboard_.reset();
    watcher_.reset();  // nothing is down: it ends at once
}

system_types::Outcome XtestKeyLayer::open_locked() {
    if (closed_) {
        return system_types::Failure{"按键输入已关闭：程序正在退出"};
    }
    if (keyboard_ && !keyboard_->round_trip()) {
        drop_connection_if_broken_locked();
    }
    if (!keyboard_) {
        system_types::Result<std::unique_ptr<XcbKeyboard>> connected = XcbKeyboard::connect();
        if (!connected.ok()) {
            return connected.failure();
        }
        keyboard_ = std::move(*connected);
    }
    if (!watcher_ || watcher_->lost()) {
        watch_keys_locked();
    }
    // Read at every play, so that a delay changed by the user between plays counts.
    hold_ = hold_before_repeat(keyboard_->read_repeat_delay());
    if (!guard_.joinable()) {
        guard_ = std::thread([this] { guard_releases(); });
    }
    return {};
}

bool XtestKeyLayer::send_locked(std::uint8_t keycode, bool down) {
    if (closed_ || (!keyboard_ && !open_locked().ok())) {
        return false;
    }
    auto held = release_due_.find(keycode);
    if (!down && held == release_due_.end()) {
        return true;  // already released at the server by the guard
    }
    if (held != release_due_.end()) {
        release_due_.erase(held);
        if (!release_at_server_locked(keycode)) {
            drop_connection_if_broken_locked();
            return false;
        }
    }
    if (!down) {
        return true;
    }
    // Taken before sending, so the guard's deadline errs on the early side.
    Clock::time_point pressed_at = Clock::now();
    if (!press_at_server_locked(keycode)) {
        drop_connection_if_broken_locked();
        return false;
    }
    const Clock::time_point due = pressed_at + hold_;
    // The guard sleeps until the earliest due time: only an earlier one needs to wake it,
    // and waking it for every key of a chord would hold the keys apart.
    const bool earliest = std::all_of(release_due_.begin(), release_due_.end(),
                                      [&](const auto& held_key) { return due < held_key.second; });
    release_due_[keycode] = due;
    if (earliest) {
        guard_wake_.notify_all();
    }
    return true;
}

void XtestKeyLayer::release_all_locked() {
    if (!keyboard_) {
        return;
    }
    for (const auto& [keycode, due] : release_due_) {
        release_at_server_locked(keycode);
    }
    release_due_.clear();
    // Events still in flight when the connection closes can be lost; a reply from the server
    // proves that it has processed them.
    keyboard_->round_trip();
    drop_connection_if_broken_locked();
}

bool XtestKeyLayer::press_at_server_locked(std::uint8_t keycode) {
    // Reported first: a process ended between the two leaves the watcher a key to release.
    if (watcher_) {
        watcher_->report(keycode, true);
    }
    return keyboard_->send_key(keycode, true);
}

bool XtestKeyLayer::release_at_server_locked(std::uint8_t keycode) {
    // Reported once the release is in the server's socket, which the server reads to its end
    // even after our process has gone; a release that failed stays the watcher's to send.
    bool released = keyboard_->send_key(keycode, false);
    if (released && watcher_) {
        watcher_->report(keycode, false);
    }
    return released;
}

void XtestKeyLayer::watch_keys_locked() {
    watcher_ = KeyReleaseWatcher::start();
    if (!watcher_) {
        return;
    }
    for (const auto& [keycode, due] : release_due_) {
        watcher_->report(keycode, true);
    }
}

void XtestKeyLayer::drop_connection_if_broken_locked() {
    // Whatever is down at a server that we cannot reach any more stays out of our hands; the
    // watcher, with a connection of its own, releases it if it still can.
    if (keyboard_ && keyboard_->broken()) {
        keyboard_.reset();
        watcher_.reset();
        release_due_.clear();
        server_grabbed_ = false;
    }
}

void XtestKeyLayer::guard_releases() {
    // The striking thread waits for the lock that the guard holds while it releases a key, and a
    // key released late repeats at the server: the guard runs ahead of ordinary work as well,
    // where the system allows it. It sleeps but for those releases. Named once raised.
    run_this_thread_ahead_of_ordinary_work();
    ::pthread_setname_np(::pthread_self(), guard_thread_name);
    std::unique_lock lock(mutex_);
    while (!closed_) {
        if (release_due_.empty()) {
            guard_wake_.wait(lock);
            continue;
        }
        auto earliest = std::min_element(
            release_due_.begin(), release_due_.end(),
            [](const auto& left, const auto& right) { return left.second < right.second; });
        // A copy: the wait lets go of the lock, and a send meanwhile may erase the entry.
        const Clock::time_point due = earliest->second;
        if (Clock::now() < due) {
            guard_wake_.wait_until(lock, due);
            continue;
        }
        std::uint8_t keycode = earliest->first;
        release_due_.erase(earliest);
        if (keyboard_ && !release_at_server_locked(keycode)) {
            drop_connection_if_broken_locked();
        }
    }
}

}  // namespace velmora::platform::x11
