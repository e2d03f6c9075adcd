// Moments of the system clock for tests that start a play with --at, which takes a time of
// today.
#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include "velmora/core/timing/clock_moment.h"

namespace velmora::testing {

// A moment of today in whole milliseconds `ahead` of now, as players agree on one; just before
// midnight it waits for the new day and gives one of that.
inline SystemTime moment_ahead_today(std::chrono::milliseconds ahead) {
    for (;;) {
        const SystemTime moment =
            std::chrono::ceil<std::chrono::milliseconds>(std::chrono::system_clock::now() + ahead);
        const std::optional<std::chrono::milliseconds> time_of_day =
            parse_time_of_day(local_time_text(moment));
        if (time_of_day && moment_today(*time_of_day, std::chrono::system_clock::now()) == moment) {
            return moment;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace velmora::testing
