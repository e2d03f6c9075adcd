#include "velmora/core/timing/stop_request.h"

#include "velmora/core/timing/due_time_waits.h"

namespace velmora {
StopRequest::StopRequest() : precise_wait_(make_precise_wait()) {}

StopRequest::~StopRequest() = default;

void StopRequest::request() {
    std::function<void()> on_request;
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
        on_request = on_request_;
    }
    woken_.notify_all();
    if (precise_wait_) {
        precise_wait_->interrupt();
    }
    if (on_request) {
        on_request();
    }
}

void StopRequest::set_on_request(std::function<void()> on_request) {
    std::lock_guard lock(mutex_);
    on_request_ = std::move(on_request);
}

void StopRequest::clear() {
    std::lock_guard lock(mutex_);
    requested_ = false;
    graceful_stop_.store(false);
    if (precise_wait_) {
        precise_wait_->reset();
    }
}

bool StopRequest::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

bool StopRequest::wait_until(Clock::time_point deadline) {
    return wait_until(deadline, nullptr) == WaitEnd::due;
}

WaitEnd StopRequest::wait_until(Clock::time_point deadline, const std::function<bool()>& woken) {
    std::unique_lock lock(mutex_);
    WaitEnd why = WaitEnd::due;
    auto has_ended = [&] {
        if (requested_) {
            why = WaitEnd::ended;
        } else if (woken && woken()) {
            why = WaitEnd::woken;
        } else {
            return false;
        }
        return true;
    };
    if (!precise_wait_) {
        woken_.wait_until(lock, deadline, has_ended);
        return why;
    }
    // The precise wait ends early for a request and for a wake(); either way the conditions
    // are read again. A wake() between that reading and the wait is kept by the wait, which
    // then ends at once.
    while (!has_ended()) {
        lock.unlock();
        bool due = precise_wait_->wait_until(deadline);
        lock.lock();
        if (due) {
            return WaitEnd::due;
        }
    }
    return why;
}

void StopRequest::wake() {
    // Taking the lock orders this wake after a waiter's look at its condition.
    { std::lock_guard lock(mutex_); }
    woken_.notify_all();
    if (precise_wait_) {
        precise_wait_->wake();
    }
}

}  // namespace velmora
