// Presses of the pause chord, made on any thread: a play pauses at one press and goes on at
// the next.
#pragma once

#include <atomic>
#include <cstdint>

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
    }
    // Presses so far; a play counts only those after its start.
    std::uint64_t count() const { return count_.load(); }

private:
    StopRequest& waits_;
    std::atomic<std::uint64_t> count_{0};
};

}  // namespace velmora
