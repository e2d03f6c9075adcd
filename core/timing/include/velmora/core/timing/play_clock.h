// The time that a play runs on.
#pragma once

#include <functional>
#include <map>

#include "velmora/core/timing/stop_request.h"

namespace velmora {

// The steady clock, whose waits give way to an end request; or, for a play that only writes
// its key strikes down, a clock that jumps to each deadline at once.
class PlayClock {
public:
    using time_point = StopRequest::Clock::time_point;
    // A wait's own condition, read as StopRequest::wait_until reads it; empty for none.
    using Woken = std::function<bool()>;

    virtual ~PlayClock() = default;
    virtual time_point now() const = 0;
    // Gives WaitEnd::due once `deadline` has come (time_point::max() for a wait without end),
    // WaitEnd::ended as soon as `end` asks the play to end at once, and WaitEnd::woken as
    // soon as `woken` gives true.
    virtual WaitEnd wait_until(StopRequest& end, time_point deadline, const Woken& woken) = 0;

    // The same without a condition of its own: true when the deadline came.
    bool wait_until(StopRequest& end, time_point deadline) {
        return wait_until(end, deadline, Woken{}) == WaitEnd::due;
    }
};

// Real time: StopRequest::Clock, waiting through `end` (with the system's precise wait where one
// was handed in, due_time_waits.h).
PlayClock& steady_play_clock();

// Starts at the clock's epoch; every wait moves it to the deadline at once. Actions put in
// with call_at run when a wait passes their moment, with the clock standing there, so that a
// test can press a chord at a moment of a play.
class JumpingPlayClock final : public PlayClock {
public:
    using PlayClock::wait_until;

    time_point now() const override { return now_; }
    // A wait without end, with nothing left to wake it, gives WaitEnd::ended: nothing would
    // ever end it otherwise.
    WaitEnd wait_until(StopRequest& end, time_point deadline, const Woken& woken) override;

    // Runs `action` once a wait reaches `moment`; actions run in the order of their moments.
    void call_at(time_point moment, std::function<void()> action);

private:
    time_point now_{};
    std::multimap<time_point, std::function<void()>> actions_;  // equal moments: first in first
};

}  // namespace velmora
