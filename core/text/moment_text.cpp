#include "velmora/core/text/moment_text.h"

#include <algorithm>
#include <cstddef>

namespace velmora {

std::optional<std::chrono::nanoseconds> parse_start_point(const std::string& text) {
    std::size_t colon = text.find(':');
    auto digits = [&](std::size_t from, std::size_t to) {
        return from < to && to <= text.size() &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (colon == std::string::npos || colon > 6 || !digits(0, colon) ||
        !digits(colon + 1, colon + 3)) {
        return std::nullopt;
    }
    long long minutes = std::stoll(text.substr(0, colon));
    long long seconds = std::stoll(text.substr(colon + 1, 2));
    long long milliseconds = 0;
    std::size_t rest = colon + 3;
    if (rest < text.size()) {
        std::size_t fraction = text.size() - rest - 1;
        if (text[rest] != '.' || fraction > 3 || !digits(rest + 1, text.size())) {
            return std::nullopt;
        }
        milliseconds = std::stoll(text.substr(rest + 1));
        for (std::size_t i = fraction; i < 3; ++i) {
            milliseconds *= 10;
        }
    }
    if (seconds >= 60) {
        return std::nullopt;
    }
    return std::chrono::minutes(minutes) + std::chrono::seconds(seconds) +
           std::chrono::milliseconds(milliseconds);
}

}  // namespace velmora
