// What the system adds to the waits of a play for its due times, handed in by the program's
// main; without it the standard waits serve.
#pragma once

#include <memory>

#include "velmora/system_types/interruptible_wait.h"

namespace velmora {

class DueTimeWaits {
public:
    virtual ~DueTimeWaits() = default;
    // Asks for wake-ups as close to the deadlines as the system allows on the calling thread,
    // the one that plays.
    virtual void use_precise_timers_on_this_thread() = 0;
    // A wait for due times that a stop cuts short, better than the standard one; null where
    // the system has none.
    virtual std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() = 0;
    // Runs the calling thread, one that sleeps until input comes, ahead of ordinary work where
    // the system allows it.
    virtual void run_this_thread_ahead_of_ordinary_work() = 0;
    // Keeps the calling thread, the one that strikes a file's keys, ahead of ordinary work
    // where the system allows it, until the handle given goes; null where nothing was raised.
    virtual std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work() = 0;
};

// Hands `waits` to the core for the rest of the process; null takes them back. Hand them in
// before any play or end request is made.
void set_due_time_waits(DueTimeWaits* waits);

// Each of these asks the waits handed in, and does nothing (or gives null) without them.
void use_precise_timers_on_this_thread();
std::unique_ptr<system_types::InterruptibleWait> make_precise_wait();
void run_this_thread_ahead_of_ordinary_work();
std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work();

}  // namespace velmora
