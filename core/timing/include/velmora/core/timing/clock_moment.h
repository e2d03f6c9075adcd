// A moment of the system clock as players agree on one: a time of day, local time, today.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/core/timing/moment_wait.h"

namespace velmora {

// The longest a start at a moment of the clock may lie ahead.
inline constexpr std::chrono::hours longest_wait_for_moment{24};

// The time of day that `text` writes as "20:30", "20:30:15" or "20:30:15.250" (hours 0 to 23,
// two digits of minutes and of seconds below 60, one to three digits of a second's fraction),
// from midnight; nothing for any other text.
std::optional<std::chrono::milliseconds> parse_time_of_day(std::string_view text);

// The moment at which local time shows `time_of_day` on the day that `now` falls on, local
// time; nothing when the system cannot convert it.
std::optional<SystemTime> moment_today(std::chrono::milliseconds time_of_day, SystemTime now);

// `moment` in local time: "20:31:05.123".
std::string local_time_text(SystemTime moment);

// Why a start at `moment` cannot be waited for at `now`: it has passed, or it lies more than
// longest_wait_for_moment ahead. Each reason names the moment and the time now; nothing when
// the start may be waited for.
std::optional<std::string> timed_start_refusal(SystemTime moment, SystemTime now);

}  // namespace velmora
