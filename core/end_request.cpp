#include "end_request.h"

namespace velmora {

void EndRequest::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    woken_.notify_all();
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
    return !woken_.wait_until(lock, deadline, [this] { return requested_; });
}

WaitEnd EndRequest::wait_until(Clock::time_point deadline, const std::function<bool()>& woken) {
    std::unique_lock lock(mutex_);
    WaitEnd why = WaitEnd::due;
    woken_.wait_until(lock, deadline, [&] {
        if (requested_) {
            why = WaitEnd::ended;
        } else if (woken && woken()) {
            why = WaitEnd::woken;
        } else {
            return false;
        }
        return true;
    });
    return why;
}

void EndRequest::wake() {
    // Taking the lock orders this wake after a waiter's look at its condition.
    { std::lock_guard lock(mutex_); }
    woken_.notify_all();
}

}  // namespace velmora
