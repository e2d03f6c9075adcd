// Presses of the pause chord, made on any thread: a play pauses at one press and goes on at
// the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "velmora/core/timing/stop_request.h"

namespace velmora {

class PausePresses {
public:
    // `waits` is the end request that the play's waits go through; each press wakes them.
    explicit PausePresses(StopRequest& waits) : waits_(waits) {}
    PausePresses(const PausePresses&) = delete;
    PausePresses& operator=(const PausePresses&) = delete;

    // One press of the chord; safe on any thread.
    void press() {
        count_.fetch_add(1);
        waits_.wake();
        std::lock_guard lock(listener_mutex_);
        if (on_press_) {
            on_press_();
        }
    }
    // Presses so far; a play counts only those after its start.
    std::uint64_t count() const { return count_.load(); }

    // Has every later press call `on_press` as well, for a play that waits for something else
    // than `waits` (live play's wait for a note); an empty function removes it. Once this
    // returns, the one before is never called again.
    void set_on_press(std::function<void()> on_press) {
        std::lock_guard lock(listener_mutex_);
        on_press_ = std::move(on_press);
    }

private:
    StopRequest& waits_;
    std::atomic<std::uint64_t> count_{0};
    std::mutex listener_mutex_;
    std::function<void()> on_press_;
};

}  // namespace velmora
