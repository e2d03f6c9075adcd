#include "velmora/core/timing/moment_wait.h"

#include <algorithm>
#include <cstdio>

namespace velmora {
namespace {

class RealSystemClock final : public SystemClock {
public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const SystemClock& real_system_clock() {
    static const RealSystemClock clock;
    return clock;
}

std::optional<PlayClock::time_point> wait_for_moment(
    PlayClock& steady, const SystemClock& system, StopRequest& end, SystemTime moment,
    std::chrono::nanoseconds before, const std::function<void(std::chrono::seconds)>& countdown) {
    using std::chrono::nanoseconds;
    std::optional<std::chrono::seconds> shown;
    for (;;) {
        // Both clocks read together: their offset now is what a step of the system clock
        // changes, and the moment is found again on the steady clock from it.
        const PlayClock::time_point steady_now = steady.now();
        const nanoseconds left = std::chrono::duration_cast<nanoseconds>(moment - system.now());
        const PlayClock::time_point at_moment = steady_now + left;
        if (left <= before) {
            return at_moment;
        }
        const auto whole_seconds_left = std::chrono::ceil<std::chrono::seconds>(left);
        if (whole_seconds_left != shown) {
            shown = whole_seconds_left;
            if (countdown) {
                countdown(whole_seconds_left);
            }
        }
        const nanoseconds until_next_second = left - (whole_seconds_left - std::chrono::seconds(1));
        const nanoseconds sleep =
            std::min({left - before, until_next_second, nanoseconds(longest_system_clock_gap)});
        if (!steady.wait_until(end, steady_now + sleep)) {
            return std::nullopt;
        }
    }
}

std::string countdown_text(std::chrono::seconds left) {
    const long long seconds = std::max<long long>(0, left.count());
    char text[48];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    }
    return std::string("合奏倒计时：") + text;
}

std::string clock_state_text(bool synchronised,
                             std::optional<std::chrono::microseconds> estimated_error) {
    if (!synchronised) {
        return "系统时钟未同步，合奏可能不齐";
    }
    if (!estimated_error) {
        return "系统时钟已同步";
    }
    // Whole milliseconds, rounded up: an error below one is said as 1 ms, never as 0.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*estimated_error);
    return "系统时钟已同步（估计误差 " +
           std::to_string(std::max<long long>(1, milliseconds.count())) + " ms）";
}

}  // namespace velmora
