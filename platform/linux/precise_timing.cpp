#include "velmora/platform/precise_timing.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>

namespace velmora::platform {

void use_precise_timers_on_this_thread() {
    // The default slack of 50 µs delays every wake-up by about that much; 1 ns is the least.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

// A condition variable's wait ends on a high-resolution timer already.
std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() {
    return nullptr;
}

void run_this_thread_ahead_of_ordinary_work() {
    int policy = SCHED_OTHER;
    sched_param current{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &current) != 0 || policy == SCHED_FIFO ||
        policy == SCHED_RR) {
        return;
    }
    // Below the priorities that audio servers give their own threads (JACK: 70 and up by
    // default), so that the sound of the machine keeps going first.
    sched_param raised{};
    raised.sched_priority = std::min(20, ::sched_get_priority_max(SCHED_FIFO));
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &raised);
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace velmora::platform
