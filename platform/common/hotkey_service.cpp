/*
 * Runs all registering and unregistering of hotkeys on one thread the service owns. A caller on
 * another thread wraps its work in a Task, queues it under mutex_, wakes the thread and waits on
 * the task's future. serve() runs the queued tasks between waits for events. Requests fail until
 * start() has run, and stop() gives up every registration before ending the thread. mutex_ guards
 * tasks_, stopping_ and ended_; in the code shown, take and give_up, which change registrations_,
 * run through on_own_thread.
 */
#include "hotkey_service.h"

#include <algorithm>
#include <exception>

namespace velmora::platform::detail {

HotkeyOutcome HotkeyService::register_chord(const HotkeyChord& chord, HotkeyCallback callback) {
    // Without a started thread nothing can be registered; the reason given is the one
    // start_unavailable stored.
    if (!thread_.joinable()) {
        return {HotkeyFailure::unavailable, not_started_};
    }
    return on_own_thread([&] { return take(chord, std::move(callback)); });
}

HotkeyOutcome HotkeyService::unregister_chord(const HotkeyChord& chord) {
    if (!thread_.joinable()) {
        return {HotkeyFailure::unregister_failed,
                "组合键“" + key_chord::chord_text(chord) + "”没有注册：" + not_started_};
    }
    return on_own_thread([&] { return give_up(chord); });
}

void HotkeyService::start() {
    std::promise<void> ready;
    std::future<void> begun = ready.get_future();
    // ready lives in this stack frame; begun.get() below keeps start from returning until the
    // thread has set it, by which time begin() has finished.
    thread_ = std::thread([this, &ready] {
        begin();
        ready.set_value();
        serve();
    });
    begun.get();
}

void HotkeyService::start_unavailable(std::string reason) {
    // The thread is never started, so every later request reports this reason.
    not_started_ = std::move(reason);
}

void HotkeyService::stop() {
    if (!thread_.joinable()) {
        return;
    }
    static_cast<void>(on_own_thread([this] {
        // give_up erases the registration before letting go of it, so this loop ends even if the
        // system refuses. The chord is copied because give_up erases the entry it came from.
        while (!registrations_.empty()) {
            static_cast<void>(give_up(HotkeyChord(registrations_.back().chord)));
        }
        return HotkeyOutcome{};
    }));
    {
        std::lock_guard lock(mutex_);
        // Set after the unregistering task has run, so serve stops on a later pass, once any tasks
        // already queued have run.
        stopping_ = true;
    }
    static_cast<void>(wake());  // a thread that has ended already needs no telling
    thread_.join();
}

void HotkeyService::call_back(int id) {
    auto held =
        std::find_if(registrations_.begin(), registrations_.end(),
                     [id](const Registration& registration) { return registration.id == id; });
    if (held == registrations_.end()) {
        return;
    }
    // Copied, since the callback may unregister its own chord.
    HotkeyCallback callback = held->callback;
    std::string text = held->text;
    callback(text);
}

HotkeyOutcome HotkeyService::on_own_thread(std::function<HotkeyOutcome()> work) {
    // A callback that registers or unregisters runs on the thread already.
    if (std::this_thread::get_id() == thread_.get_id()) {
        return work();
    }
    auto task = std::make_unique<Task>();
    task->work = std::move(work);
    std::future<HotkeyOutcome> result = task->result.get_future();
    const Task* queued = task.get();
    {
        std::lock_guard lock(mutex_);
        // Once serve has ended no one would run the task, so the request fails at once.
        if (!ended_.empty()) {
            return {HotkeyFailure::unavailable, ended_};
        }
        tasks_.push_back(std::move(task));
    }
    system_types::Outcome woken = wake();
    if (!woken.ok()) {
        // Taken back, unless the thread has taken it already (woken by an earlier call): then
        // its result is on the way.
        std::lock_guard lock(mutex_);
        auto still_queued = std::find_if(tasks_.begin(), tasks_.end(), [queued](const auto& task) {
            return task.get() == queued;
        });
        if (still_queued != tasks_.end()) {
            tasks_.erase(still_queued);
            return {HotkeyFailure::unavailable, "无法把请求交给热键线程：" + woken.reason()};
        }
    }
    // Gives the work's outcome, or rethrows what the work threw.
    return result.get();
}

// The facility's thread: runs the tasks handed over and waits for events in between, until
// stop() or a wait that fails.
void HotkeyService::serve() {
    std::string why_ended = "热键线程已结束";
    for (;;) {
        std::deque<std::unique_ptr<Task>> due;
        bool stop_now = false;
        {
            std::lock_guard lock(mutex_);
            // The tasks are taken out under the lock and run outside it, so callers can queue more
            // in the meantime.
            due.swap(tasks_);
            stop_now = stopping_;
        }
        for (auto& task : due) {
            // What the task throws is the caller's to catch, as it would be on its own thread.
            try {
                task->result.set_value(task->work());
            } catch (...) {
                task->result.set_exception(std::current_exception());
            }
        }
        if (stop_now) {
            break;
        }
        system_types::Outcome waited = wait_for_events();
        if (!waited.ok()) {
            why_ended = "热键线程已停止：" + waited.reason();
            break;
        }
    }
    std::deque<std::unique_ptr<Task>> left;
    {
        std::lock_guard lock(mutex_);
        // ended_ is set and the queue emptied under one lock, so a caller either sees ended_ or
        // has its task answered here, and none is left waiting.
        ended_ = why_ended;
        left.swap(tasks_);
    }
    for (auto& task : left) {
        task->result.set_value({HotkeyFailure::unavailable, why_ended});
    }
}

HotkeyOutcome HotkeyService::take(const HotkeyChord& chord, HotkeyCallback callback) {
    system_types::Result<key_chord::ChordKeys> parsed = parse_chord(chord);
    if (!parsed.ok()) {
        return {HotkeyFailure::invalid_chord, parsed.reason()};
    }
    std::string text = key_chord::chord_text(chord);
    // The id advances even when grab fails, so no id is handed out twice.
    int id = next_id_++;
    HotkeyOutcome grabbed = grab(id, *parsed, text);
    if (!grabbed.ok()) {
        return grabbed;
    }
    // Recorded only after the system has taken the chord.
    registrations_.push_back({chord, text, id, std::move(callback)});
    return {};
}

HotkeyOutcome HotkeyService::give_up(const HotkeyChord& chord) {
    std::string text = key_chord::chord_text(chord);
    auto held = registration_of(registrations_, chord);
    if (held == registrations_.end()) {
        return not_registered_here(text);
    }
    int id = held->id;
    // Erased before let_go, so a chord that the system refuses to release is still dropped from
    // the records.
    registrations_.erase(held);
    std::string refusal = let_go(id);
    if (!refusal.empty()) {
        return {HotkeyFailure::unregister_failed, "组合键“" + text + "”注销失败：" + refusal};
    }
    return {};
}

}  // namespace velmora::platform::detail
