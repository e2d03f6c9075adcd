// A moment of a tune as the player writes it: "m:ss" or "m:ss.mmm".
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velmora {

// The moment that `text` names: minutes, two digits of seconds below 60, and one to three
// digits of a second's fraction ("1:05", "1:05.250"); nothing when it names none.
std::optional<std::chrono::nanoseconds> parse_start_point(const std::string& text);

// `moment` as parse_start_point reads it: "1:05.250", the milliseconds rounded down, and left
// out when they are 0 ("1:05").
std::string moment_text(std::chrono::nanoseconds moment);

}  // namespace velmora
