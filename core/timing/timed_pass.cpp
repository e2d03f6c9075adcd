#include "velmora/core/timing/timed_pass.h"

#include <chrono>
#include <cstdint>

namespace velmora {
namespace {

using Duration = StopRequest::Clock::duration;

// A message's due time from the tune's tick 0, rounded to the clock's tick. Each deadline
// comes from one starting point alone, so neither rounding nor late wake-ups add up.
Duration due_time(double seconds, double scale) {
    return std::chrono::round<Duration>(std::chrono::duration<double>(seconds * scale));
}

// The state of one pass: where the tune's tick 0 falls on the clock, the presses of the pause
// chord seen so far and the next whole second to tell.
class Pass {
public:
    Pass(StopRequest& end, PlayClock& clock, const PassOptions& options)
        : end_(end),
          clock_(clock),
          options_(options),
          start_at_(std::chrono::duration_cast<Duration>(options.start_at)),
          lead_in_(std::chrono::duration_cast<Duration>(options.lead_in)),
          tune_zero_(options.start_moment.value_or(clock.now() + lead_in_) - start_at_),
          presses_seen_(options.pause ? options.pause->count() : 0),
          next_second_(std::chrono::floor<std::chrono::seconds>(start_at_) +
                       std::chrono::seconds(1)) {
        if (options.pause) {
            pressed_ = [this] { return options_.pause->count() != presses_seen_; };
        }
    }
    // `pressed_` reads this pass's own count.
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Hands every message due from start_at on to `on_message` at its moment, then waits for
    // the wake-ups left; gives how the pass ended.
    PassEnd run(const MidiFile& file, const std::function<bool(const DueMessage&)>& on_message) {
        tell_progress(start_at_);
        PlayOrder order = file.play_order();
        ScheduledMessage due{};
        while (order.next(due)) {
            const Duration at = due_time(due.seconds, options_.seconds_scale);
            if (at < start_at_) {
                continue;
            }
            if (PassEnd waited = wait_for(at); waited != PassEnd::finished) {
                return waited;
            }
            if (!on_message({file.message(due), due.track, at})) {
                return PassEnd::handler_stopped;
            }
        }
        return wait_for(std::nullopt);
    }

private:
    // Waits for the tune's moment `until` (without it, for the last wake-up asked for), waking
    // the wake-ups for each moment before it, telling the progress on the way and pausing on a
    // press. Gives finished when `until` has come.
    PassEnd wait_for(std::optional<Duration> until) {
        for (;;) {
            std::optional<Duration> wakeup = next_wakeup_before(until);
            if (!wakeup && !until) {
                return PassEnd::finished;
            }
            const Duration target = wakeup ? *wakeup : *until;
            // A whole second due with a message is told before it; one due with a wake-up,
            // after it.
            const bool second_first =
                options_.on_progress && (wakeup ? next_second_ < target : next_second_ <= target);
            const WaitEnd why = clock_.wait_until(
                end_, tune_zero_ + (second_first ? next_second_ : target), pressed_);
            if (why == WaitEnd::ended) {
                return PassEnd::end_requested;
            }
            if (why == WaitEnd::woken) {
                if (!pause_until_pressed_again()) {
                    return PassEnd::end_requested;
                }
                continue;
            }
            if (second_first) {
                tell_progress(next_second_);
                next_second_ += std::chrono::seconds(1);
                continue;
            }
            if (!wakeup) {
                return PassEnd::finished;
            }
            if (!options_.wakeups->wake(*wakeup)) {
                return PassEnd::handler_stopped;
            }
        }
    }

    // The earliest wake-up asked for, unless it comes after `until`.
    std::optional<Duration> next_wakeup_before(std::optional<Duration> until) const {
        std::optional<Duration> wakeup =
            options_.wakeups ? options_.wakeups->next_wakeup() : std::nullopt;
        if (wakeup && until && *wakeup > *until) {
            wakeup.reset();
        }
        return wakeup;
    }

    // Runs on_pause, waits for the next press, runs on_resume and moves the tune's tick 0 by
    // the whole pause and the lead-in. Gives false when an end was requested during the pause.
    bool pause_until_pressed_again() {
        ++presses_seen_;
        const PlayClock::time_point paused_at = clock_.now();
        if (options_.on_pause) {
            options_.on_pause();
        }
        if (clock_.wait_until(end_, PlayClock::time_point::max(), pressed_) == WaitEnd::ended) {
            return false;
        }
        ++presses_seen_;
        if (options_.on_resume) {
            options_.on_resume();
        }
        tune_zero_ += clock_.now() - paused_at + lead_in_;
        return true;
    }

    void tell_progress(Duration reached) const {
        if (options_.on_progress) {
            options_.on_progress(reached);
        }
    }

    StopRequest& end_;
    PlayClock& clock_;
    const PassOptions& options_;
    const Duration start_at_;
    const Duration lead_in_;
    // The moment at which the tune's tick 0 would fall due; every pause moves it later.
    PlayClock::time_point tune_zero_;
    std::uint64_t presses_seen_;
    // Empty without a pause chord: then no wait is woken by a press.
    PlayClock::Woken pressed_;
    Duration next_second_;
};

}  // namespace

PassEnd timed_pass(const MidiFile& file, StopRequest& end,
                   const std::function<bool(const DueMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options) {
    return Pass(end, clock, options).run(file, on_message);
}

}  // namespace velmora
