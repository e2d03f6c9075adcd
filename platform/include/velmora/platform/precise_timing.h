// Wake-up precision for the thread that waits for the music's due times.
#pragma once

#include <memory>

#include "velmora/system_types/interruptible_wait.h"

namespace velmora::platform {

// Asks the system to wake the calling thread as close to its deadlines as it can (Linux: a
// timer slack of 1 ns; Windows: 1 ms timer resolution for the process, kept while its windows
// are hidden or covered where the system would otherwise let it lapse).
void use_precise_timers_on_this_thread();

// A wait for due times that interrupt() ends at once, more precise than a condition variable's;
// null where the system offers none (Linux, whose condition variable already wakes within
// the timer slack; a Windows without high-resolution waitable timers).
std::unique_ptr<system_types::InterruptibleWait> make_precise_wait();

// Asks the system to run the calling thread ahead of ordinary work whenever it is ready, for a
// thread that answers input the moment it comes and otherwise sleeps (live play's striking
// thread, the MIDI input's own thread). Linux: SCHED_FIFO where the process may use it (as
// root, which the elevated start gives, or under an rtprio limit), leaving a thread that
// already runs under a real-time policy (JACK's) as it is; Windows: time-critical priority.
// Quietly does nothing where the system refuses.
void run_this_thread_ahead_of_ordinary_work();

}  // namespace velmora::platform
