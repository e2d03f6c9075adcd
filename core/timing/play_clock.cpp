#include "velmora/core/timing/play_clock.h"

#include <algorithm>
#include <chrono>

namespace velmora {
namespace {

// A wait without end is made of waits of this length, since a deadline of time_point::max()
// overflows inside some condition variables.
constexpr std::chrono::hours longest_single_wait{1};

class SteadyPlayClock final : public PlayClock {
public:
    using PlayClock::wait_until;

    time_point now() const override { return StopRequest::Clock::now(); }
    WaitEnd wait_until(StopRequest& end, time_point deadline, const Woken& woken) override {
        for (;;) {
            time_point limit = deadline;
            if (deadline - now() > longest_single_wait) {
                limit = now() + longest_single_wait;
            }
            WaitEnd why = end.wait_until(limit, woken);
            if (why != WaitEnd::due || limit == deadline) {
                return why;
            }
        }
    }
};

}  // namespace

PlayClock& steady_play_clock() {
    static SteadyPlayClock clock;
    return clock;
}

WaitEnd JumpingPlayClock::wait_until(StopRequest& end, time_point deadline, const Woken& woken) {
    for (;;) {
        if (end.requested()) {
            return WaitEnd::ended;
        }
        if (woken && woken()) {
            return WaitEnd::woken;
        }
        if (actions_.empty() || actions_.begin()->first > deadline) {
            break;
        }
        auto [moment, action] = std::move(*actions_.begin());
        actions_.erase(actions_.begin());
        now_ = std::max(now_, moment);
        action();
    }
    if (deadline == time_point::max()) {
        return WaitEnd::ended;
    }
    now_ = std::max(now_, deadline);
    return WaitEnd::due;
}

void JumpingPlayClock::call_at(time_point moment, std::function<void()> action) {
    actions_.emplace(moment, std::move(action));
}

}  // namespace velmora
