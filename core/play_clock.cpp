/*
 * Supplies one shared real-time play clock, the request for precise timers on the calling thread,
 * and the jumping clock's wait.
 */
#include "play_clock.h"

#include "system_hooks.h"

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

void use_precise_timers_on_this_thread() {
    const SystemHooks& hooks = system_hooks();
    // When the installed hooks leave this empty, the call does nothing.
    if (hooks.use_precise_timers_on_this_thread) {
        hooks.use_precise_timers_on_this_thread();
    }
}

bool JumpingPlayClock::wait_until(EndRequest& end, time_point deadline) {
    // A deadline already passed leaves `now_` as it is, so this clock never moves back.
    if (deadline > now_) {
        now_ = deadline;
    }
    // The result depends only on the end request, because no real time passes.
    return !end.requested();
}

}  // namespace velmora
