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

}  // namespace velmora
