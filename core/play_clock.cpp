#include "play_clock.h"

namespace velmora {
namespace {

class SteadyPlayClock final : public PlayClock {
public:
    time_point now() const override { return EndRequest::Clock::now(); }
    bool wait_until(EndRequest& end, time_point deadline) override {
        return end.wait_until(deadline);
    }
};

}  // namespace

PlayClock& steady_play_clock() {
    static SteadyPlayClock clock;
    return clock;
}

bool JumpingPlayClock::wait_until(EndRequest& end, time_point deadline) {
    if (deadline > now_) {
        now_ = deadline;
    }
    return !end.requested();
}

}  // namespace velmora
