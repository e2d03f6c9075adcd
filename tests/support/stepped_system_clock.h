// A system clock for tests: a fixed offset from a play clock, which step() changes as time
// synchronisation steps a clock.
#pragma once

#include <chrono>
#include <vector>

#include "velmora/core/timing/moment_wait.h"
#include "velmora/core/timing/play_clock.h"

namespace velmora::testing {

// Remembers the steady time of each reading.
class SteppedSystemClock final : public SystemClock {
public:
    explicit SteppedSystemClock(const PlayClock& steady) : steady_(steady) {}

    SystemTime now() const override {
        readings_.push_back(steady_.now());
        return start_ + offset_ + (steady_.now() - PlayClock::time_point{});
    }
    void step(std::chrono::nanoseconds by) { offset_ += by; }
    // What the clock shows at the steady clock's epoch, before any step.
    SystemTime start() const { return start_; }
    const std::vector<PlayClock::time_point>& readings() const { return readings_; }

private:
    const PlayClock& steady_;
    // 20:30:00 UTC on a day of 2026, so that the system clock is nowhere near the steady one.
    const SystemTime start_ = SystemTime{} + std::chrono::seconds(1'797'013'800);
    std::chrono::nanoseconds offset_{0};
    mutable std::vector<PlayClock::time_point> readings_;
};

}  // namespace velmora::testing
