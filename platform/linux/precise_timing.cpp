#include "velmora/platform/precise_timing.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>

namespace velmora::platform {
namespace {

void use_least_timer_slack() {
    // The default slack of 50 µs delays every wake-up by about that much; 1 ns is the least.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

bool is_real_time(int policy) {
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

// Gives true when the calling thread now runs under SCHED_FIFO. Below the priorities that
// audio servers give their own threads (JACK: 70 and up by default), so that the sound of the
// machine keeps going first.
bool raise_to_fifo() {
    sched_param raised{};
    raised.sched_priority = std::min(20, ::sched_get_priority_max(SCHED_FIFO));
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &raised) == 0;
}

}  // namespace

void use_precise_timers_on_this_thread() {
    use_least_timer_slack();
}

// A condition variable's wait ends on a high-resolution timer already.
std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() {
    return nullptr;
}

void run_this_thread_ahead_of_ordinary_work() {
    int policy = SCHED_OTHER;
    sched_param current{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &current) != 0 || is_real_time(policy)) {
        return;
    }
    raise_to_fifo();
    use_least_timer_slack();
}

struct ThreadAheadOfOrdinaryWork::Earlier {
    int policy = SCHED_OTHER;
    sched_param parameters{};
};

ThreadAheadOfOrdinaryWork::ThreadAheadOfOrdinaryWork() {
    auto earlier = std::make_unique<Earlier>();
    if (::pthread_getschedparam(::pthread_self(), &earlier->policy, &earlier->parameters) != 0) {
        return;
    }
    use_least_timer_slack();
    if (is_real_time(earlier->policy)) {
        granted_ = true;
        return;
    }
    // Refused without root or an rtprio limit: the thread plays at ordinary priority as before.
    if (raise_to_fifo()) {
        granted_ = true;
        earlier_ = std::move(earlier);
    }
}

ThreadAheadOfOrdinaryWork::~ThreadAheadOfOrdinaryWork() {
    if (earlier_) {
        ::pthread_setschedparam(::pthread_self(), earlier_->policy, &earlier_->parameters);
    }
}

std::string this_thread_scheduling() {
    int policy = SCHED_OTHER;
    sched_param current{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &current) != 0) {
        return "unknown";
    }
    const char* name = policy == SCHED_FIFO    ? "SCHED_FIFO"
                       : policy == SCHED_RR    ? "SCHED_RR"
                       : policy == SCHED_BATCH ? "SCHED_BATCH"
                       : policy == SCHED_IDLE  ? "SCHED_IDLE"
                                               : "SCHED_OTHER";
    return std::string(name) + " " + std::to_string(current.sched_priority);
}

}  // namespace velmora::platform
