// A wait for a due time that another thread can end early: what a system offers beyond the
// standard condition-variable wait (on Windows a high-resolution waitable timer that a stop
// event cuts short).
#pragma once

#include <chrono>

namespace velmora::system_types {

class InterruptibleWait {
public:
    virtual ~InterruptibleWait() = default;

    // Waits until `deadline` of the steady clock. Gives true once it has come, false as soon
    // as interrupt() is called (at once when it was called before and not reset since).
    virtual bool wait_until(std::chrono::steady_clock::time_point deadline) = 0;
    // Ends the present wait and every later one until reset(); safe on any thread.
    virtual void interrupt() = 0;
    // Withdraws interrupt(); call it only while nothing waits.
    virtual void reset() = 0;
    // Ends the present wait early (it gives false), or the next one when none runs, once;
    // safe on any thread. The waiter then looks again at why it waits.
    virtual void wake() = 0;
};

}  // namespace velmora::system_types
