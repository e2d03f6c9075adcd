#include "velmora/core/timing/timed_pass.h"

#include <chrono>
#include <cstdint>

namespace velmora {
namespace {

using Duration = EndRequest::Clock::duration;

// A message's due time from the tune's tick 0, rounded to the clock's tick. Each deadline
// comes from one starting point alone, so neither rounding nor late wake-ups add up.
Duration due_time(double seconds, double scale) {
    return std::chrono::round<Duration>(std::chrono::duration<double>(seconds * scale));
}

}  // namespace

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const DueMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options) {
    const auto start_at = std::chrono::duration_cast<Duration>(options.start_at);
    const auto lead_in = std::chrono::duration_cast<Duration>(options.lead_in);
    // The moment at which the tune's tick 0 would fall due; every pause moves it later.
    PlayClock::time_point tune_zero = clock.now() + lead_in - start_at;

    std::uint64_t presses_seen = options.pause ? options.pause->count() : 0;
    PlayClock::Woken pressed;
    if (options.pause) {
        pressed = [&] { return options.pause->count() != presses_seen; };
    }
    // Gives false when an end was requested during the pause.
    auto pause_until_pressed_again = [&] {
        ++presses_seen;
        const PlayClock::time_point paused_at = clock.now();
        if (options.on_pause) {
            options.on_pause();
        }
        if (clock.wait_until(end, PlayClock::time_point::max(), pressed) == WaitEnd::ended) {
            return false;
        }
        ++presses_seen;
        if (options.on_resume) {
            options.on_resume();
        }
        tune_zero += clock.now() - paused_at + lead_in;
        return true;
    };

    Duration next_second =
        std::chrono::floor<std::chrono::seconds>(start_at) + std::chrono::seconds(1);
    if (options.on_progress) {
        options.on_progress(start_at);
    }

    // Waits for the tune's moment `until` (without it, for the last wake-up asked for), waking
    // `wakeups` for each moment before it, telling the progress on the way and pausing on a
    // press. Gives finished when `until` has come.
    auto wait_for = [&](std::optional<Duration> until) {
        for (;;) {
            std::optional<Duration> wakeup =
                options.wakeups ? options.wakeups->next_wakeup() : std::nullopt;
            if (wakeup && until && *wakeup > *until) {
                wakeup.reset();
            }
            if (!wakeup && !until) {
                return PassEnd::finished;
            }
            const Duration target = wakeup ? *wakeup : *until;
            // A whole second due with a message is told before it; one due with a wake-up,
            // after it.
            const bool second_first =
                options.on_progress && (wakeup ? next_second < target : next_second <= target);
            WaitEnd why =
                clock.wait_until(end, tune_zero + (second_first ? next_second : target), pressed);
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
                options.on_progress(next_second);
                next_second += std::chrono::seconds(1);
                continue;
            }
            if (!wakeup) {
                return PassEnd::finished;
            }
            if (!options.wakeups->wake(*wakeup)) {
                return PassEnd::handler_stopped;
            }
        }
    };

    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    while (order.next(due)) {
        const Duration at = due_time(due.seconds, options.seconds_scale);
        if (at < start_at) {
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

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message, PlayClock& clock,
                   const PassOptions& options) {
    return timed_pass(
        file, end, [&on_message](const DueMessage& due) { return on_message(due.message); }, clock,
        options);
}

PassEnd timed_pass(const MidiFile& file, EndRequest& end,
                   const std::function<bool(const MidiMessage&)>& on_message, PlayClock& clock,
                   double seconds_scale) {
    PassOptions options;
    options.seconds_scale = seconds_scale;
    return timed_pass(file, end, on_message, clock, options);
}

}  // namespace velmora
