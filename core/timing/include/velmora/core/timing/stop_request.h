// A request, made from any thread, that a play stop: gracefully where it next looks, or at
// once from any wait; and the waits that give way to the end at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "velmora/system_types/interruptible_wait.h"

namespace velmora {

// Why a wait ended.
enum class WaitEnd {
    due,    // the deadline came
    woken,  // the wait's own condition came true
    ended,  // an end at once was requested
};

class StopRequest {
public:
    using Clock = std::chrono::steady_clock;

    // Waits through the system's precise wait when the due-time waits handed in offer one
    // (due_time_waits.h), else through a condition variable.
    StopRequest();
    ~StopRequest();

    // The end at once: asks every present and future wait to give way, until clear() is
    // called; the play sends no further key event and says nothing more.
    void request();
    // Withdraws both requests; call it only while nothing waits.
    void clear();
    // Whether the end at once was requested.
    bool requested() const;

    // The graceful stop (the window's stop): the play stops where it next looks, at a message,
    // between the keys of a note or at a moment of the frame step, and says so ("停止演奏！",
    // "停止演奏！！"). No wait is cut short.
    void request_graceful_stop() { graceful_stop_.store(true); }
    // Withdraws a graceful stop asked for before the play began.
    void withdraw_graceful_stop() { graceful_stop_.store(false); }
    // Whether the graceful stop was requested.
    bool graceful_stop_requested() const { return graceful_stop_.load(); }

    // Waits until `deadline`. Gives true when the deadline came, false as soon as an end is
    // requested (at once when it was requested before the call).
    bool wait_until(Clock::time_point deadline);

    // Waits as above, and also ends as soon as `woken()` gives true. `woken` is read under the
    // request's lock when the wait begins and after every wake(), so a condition that is set
    // before wake() is called is never missed.
    WaitEnd wait_until(Clock::time_point deadline, const std::function<bool()>& woken);

    // Makes every wait look at its own condition again; call it from any thread after
    // changing what such a condition reads.
    void wake();

    // Has request() call `on_request` as well, after the request is made, so that a wait of
    // another kind (live play's wait for a note) gives way too; an empty function removes it.
    // Set it only while nothing requests.
    void set_on_request(std::function<void()> on_request);

    // Runs `action` unless an end has been requested, and gives whether it ran. A request
    // waits for a running action, so once request() has returned no action runs any more.
    template <typename Action>
    bool unless_requested(Action&& action) {
        std::lock_guard lock(mutex_);
        if (requested_) {
            return false;
        }
        action();
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool requested_ = false;
    // Read at every message of a play: no lock.
    std::atomic<bool> graceful_stop_{false};
    // Null where the system has no better wait than the condition variable.
    const std::unique_ptr<system_types::InterruptibleWait> precise_wait_;
    std::function<void()> on_request_;
};

}  // namespace velmora
