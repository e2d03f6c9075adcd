// Wake-up precision for the thread that waits for the music's due times.
#pragma once

#include <memory>
#include <string>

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

// The calling thread, the one that strikes a play's keys, ahead of ordinary work for as long as
// the object lives, and back to the scheduling it had once it ends: made and ended on that
// thread. Linux: SCHED_FIFO as above; Windows: time-critical priority and the multimedia class
// scheduler's "Pro Audio" task where avrt.dll is there. Each part falls back quietly.
class ThreadAheadOfOrdinaryWork {
public:
    ThreadAheadOfOrdinaryWork();
    ~ThreadAheadOfOrdinaryWork();
    ThreadAheadOfOrdinaryWork(const ThreadAheadOfOrdinaryWork&) = delete;
    ThreadAheadOfOrdinaryWork& operator=(const ThreadAheadOfOrdinaryWork&) = delete;

    // True when the thread runs ahead of ordinary work (raised here, or already so before).
    bool granted() const { return granted_; }

private:
    struct Earlier;  // what the thread had before, to put back
    std::unique_ptr<Earlier> earlier_;
    bool granted_ = false;
};

// How the system schedules the calling thread now, in the system's own terms, for diagnostics
// and tests: "SCHED_FIFO 20", "SCHED_OTHER 0"; Windows: "priority 15", with ", Pro Audio"
// while the thread is in that multimedia task.
std::string this_thread_scheduling();

}  // namespace velmora::platform
