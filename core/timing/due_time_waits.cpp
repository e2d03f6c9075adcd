#include "velmora/core/timing/due_time_waits.h"

#include <atomic>

namespace velmora {
namespace {

std::atomic<DueTimeWaits*> handed_waits{nullptr};

}  // namespace

void set_due_time_waits(DueTimeWaits* waits) {
    handed_waits.store(waits);
}

void use_precise_timers_on_this_thread() {
    if (DueTimeWaits* waits = handed_waits.load()) {
        waits->use_precise_timers_on_this_thread();
    }
}

std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() {
    DueTimeWaits* waits = handed_waits.load();
    return waits != nullptr ? waits->make_precise_wait() : nullptr;
}

void run_this_thread_ahead_of_ordinary_work() {
    if (DueTimeWaits* waits = handed_waits.load()) {
        waits->run_this_thread_ahead_of_ordinary_work();
    }
}

std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work() {
    DueTimeWaits* waits = handed_waits.load();
    return waits != nullptr ? waits->keep_this_thread_ahead_of_ordinary_work() : nullptr;
}

}  // namespace velmora
