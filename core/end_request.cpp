/*
 * A settable end flag that threads can wait on until a deadline; request sets it, wakes waiters
 * and calls an optional wake hook.
 */
#include "end_request.h"

namespace velmora {

void EndRequest::request() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
        // The hook is copied under the lock and called outside it, so the hook may call back into
        // this object without deadlock.
        wake = wake_;
    }
    woken_.notify_all();
    if (wake) {
        wake();
    }
}

void EndRequest::set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void EndRequest::clear() {
    std::lock_guard lock(mutex_);
    requested_ = false;
}

bool EndRequest::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

bool EndRequest::wait_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // Gives true when the deadline passed with no request made, false as soon as one is.
    return !woken_.wait_until(lock, deadline, [this] { return requested_; });
}

}  // namespace velmora
