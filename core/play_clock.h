// The time that a play runs on.
#pragma once

#include "end_request.h"

namespace velmora {

// The steady clock, whose waits give way to an end request; or, for a play that only writes
// its key strikes down, a clock that jumps to each deadline at once.
class PlayClock {
public:
    using time_point = EndRequest::Clock::time_point;

    virtual ~PlayClock() = default;
    virtual time_point now() const = 0;
    // Gives true once `deadline` has come, false as soon as `end` asks the play to end at once.
    virtual bool wait_until(EndRequest& end, time_point deadline) = 0;
};

// Real time: EndRequest::Clock, waiting through `end` (with the system's precise wait where the
// hooks installed one).
PlayClock& steady_play_clock();

// Asks the system, through the hooks installed, to wake the calling thread as close to its
// deadlines as it can; call it on the thread that plays, before its first wait.
void use_precise_timers_on_this_thread();

// Starts at the clock's epoch; every wait moves it to the deadline at once.
class JumpingPlayClock final : public PlayClock {
public:
    time_point now() const override { return now_; }
    bool wait_until(EndRequest& end, time_point deadline) override;

private:
    time_point now_{};
};

}  // namespace velmora
