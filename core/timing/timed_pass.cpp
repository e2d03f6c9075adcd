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
// chord seen so far, the moment last checked for the game's focus and the next whole second to
// tell.
class Pass {
public:
    Pass(StopRequest& end, PlayClock& clock, const PassOptions& options)
        : end_(end),
          clock_(clock),
          options_(options),
          start_at_(std::chrono::duration_cast<Duration>(options.start_at)),
          lead_in_(std::chrono::duration_cast<Duration>(options.lead_in)),
          presses_seen_(options.pause ? options.pause->count() : 0),
          next_second_(std::chrono::floor<std::chrono::seconds>(start_at_) +
                       std::chrono::seconds(1)) {
        if (options.pause || options.focus) {
            held_ = [this] { return chord_pressed() || focus_away(); };
        }
    }
    // `held_` reads this pass's own count.
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Hands every message due from start_at on to `on_message` at its moment, then waits for
    // the wake-ups left; gives how the pass ended.
    PassEnd run(const MidiFile& file, const std::function<bool(const DueMessage&)>& on_message) {
        PassEnd end = run_messages(file, on_message);
        let_focus_move();
        return end;
    }

private:
    PassEnd run_messages(const MidiFile& file,
                         const std::function<bool(const DueMessage&)>& on_message) {
        tune_zero_ = options_.start_moment.value_or(clock_.now() + lead_in_) - start_at_;
        if (options_.focus && !options_.focus->game_in_front() && !hold_and_move_on(true)) {
            return PassEnd::end_requested;
        }
        tell_progress(start_at_);
        PlayOrder order = file.play_order();
        ScheduledMessage due{};
        while (order.next(due)) {
            const Duration at = due_time(due.seconds, options_.seconds_scale);
            if (at < start_at_ || at < joined_at_) {
                continue;
            }
            if (PassEnd waited = wait_for(at); waited != PassEnd::finished) {
                return waited;
            }
            // The game was away as it fell due, and the hold kept the time.
            if (at < joined_at_) {
                continue;
            }
            if (!on_message({file.message(due), due.track, at})) {
                return PassEnd::handler_stopped;
            }
        }
        return wait_for(std::nullopt);
    }

    // Waits for the tune's moment `until` (without it, for the last wake-up asked for), waking
    // the wake-ups for each moment before it, telling the progress on the way and pausing on a
    // press. Gives finished when `until` has come.
    PassEnd wait_for(std::optional<Duration> until) {
        for (;;) {
            // The moment handed over is out: the focus may move again.
            let_focus_move();
            std::optional<Duration> wakeup = next_wakeup_before(until);
            if (!wakeup && !until) {
                return PassEnd::finished;
            }
            const Duration target = wakeup ? *wakeup : *until;
            // A whole second due with a message is told before it; one due with a wake-up,
            // after it.
            const bool second_first =
                options_.on_progress && (wakeup ? next_second_ < target : next_second_ <= target);
            const WaitEnd why =
                clock_.wait_until(end_, tune_zero_ + (second_first ? next_second_ : target), held_);
            if (why == WaitEnd::ended) {
                return PassEnd::end_requested;
            }
            if (why == WaitEnd::woken) {
                if (!hold_and_move_on()) {
                    return PassEnd::end_requested;
                }
                continue;
            }
            if (second_first) {
                tell_progress(next_second_);
                next_second_ += std::chrono::seconds(1);
                continue;
            }
            // One question per moment: a moment's keys go out a few microseconds apart.
            if (options_.focus && target != moment_checked_) {
                if (!options_.focus->hold_game_in_front()) {
                    if (!hold_and_move_on()) {
                        return PassEnd::end_requested;
                    }
                    continue;
                }
                moment_checked_ = target;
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

    void let_focus_move() const {
        if (options_.focus) {
            options_.focus->let_focus_move();
        }
    }

    bool chord_pressed() const {
        return options_.pause && options_.pause->count() != presses_seen_;
    }
    bool focus_away() const { return options_.focus && !options_.focus->game_seen_in_front(); }

    // Holds the pass (`awaiting_game`: before the tune has begun), then goes on: where the hold
    // kept the time, at once from the moment of the tune reached; else after the lead-in, the
    // tune's tick 0 moved by the whole hold (from before the start: the start moment given
    // up). Gives false when an end was requested during the hold.
    bool hold_and_move_on(bool awaiting_game = false) {
        const PlayClock::time_point held_at = clock_.now();
        const std::uint64_t presses_before = presses_seen_;
        if (!hold(awaiting_game)) {
            return false;
        }
        const PlayClock::time_point now = clock_.now();
        if (options_.focus_keeps_time && presses_seen_ == presses_before) {
            joined_at_ = now - tune_zero_;
        } else if (awaiting_game) {
            tune_zero_ = now + lead_in_ - start_at_;
        } else {
            tune_zero_ += now - held_at + lead_in_;
        }
        return true;
    }

    // Holds the pass while a press of the chord or the focus away from the game holds it,
    // telling each hold as it begins and the last one as it ends; `awaiting_game` before the
    // lead-in, until the game first comes to the front. Gives false when an end was requested
    // meanwhile.
    bool hold(bool awaiting_game) {
        bool paused = false;
        bool away = false;
        for (;;) {
            if (chord_pressed()) {
                ++presses_seen_;
                paused = !paused;
                if (paused) {
                    tell(options_.on_pause);
                } else if (!away) {
                    tell(options_.on_resume);
                }
            }
            if (focus_away() != away) {
                away = !away;
                if (away) {
                    tell(awaiting_game ? options_.on_awaiting_game : options_.on_focus_away);
                } else if (!paused && !awaiting_game) {
                    tell(options_.on_focus_back);
                }
                awaiting_game = awaiting_game && away;
            }
            if (!paused && !away) {
                return true;
            }
            const PlayClock::Woken changed = [&] {
                return chord_pressed() || focus_away() != away;
            };
            if (clock_.wait_until(end_, PlayClock::time_point::max(), changed) == WaitEnd::ended) {
                return false;
            }
        }
    }

    static void tell(const std::function<void()>& told) {
        if (told) {
            told();
        }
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
    PlayClock::time_point tune_zero_{};
    std::uint64_t presses_seen_;
    // Empty without a pause chord and a focus guard: then no wait is woken.
    PlayClock::Woken held_;
    // The moment of the tune where the pass joined it again after a hold that kept the time:
    // nothing due before it is handed over.
    Duration joined_at_ = Duration::min();
    // The last moment before which the focus guard found the game in front.
    Duration moment_checked_ = Duration::min();
    Duration next_second_;
};

}  // namespace

PassEnd timed_pass(const MidiFile& file, StopRequest& end,
                   const std::function<bool(const DueMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options) {
    return Pass(end, clock, options).run(file, on_message);
}

}  // namespace velmora
