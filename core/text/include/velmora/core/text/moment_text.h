// A moment of a tune as the player writes it, read: "m:ss" or "m:ss.mmm" (moment_text in
// velmora/core/play/play_progress.h writes it).
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velmora {

// The moment that `text` names: minutes, two digits of seconds below 60, and one to three
// digits of a second's fraction ("1:05", "1:05.250"); nothing when it names none.
std::optional<std::chrono::nanoseconds> parse_start_point(const std::string& text);

}  // namespace velmora
