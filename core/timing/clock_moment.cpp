#include "velmora/core/timing/clock_moment.h"

#include <cstdio>
#include <ctime>

namespace velmora {
namespace {

// The number that the digits text[from, from + count) write; nothing when one is not a digit.
std::optional<int> digits_at(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// `moment`'s local calendar time; false when the system cannot give it.
bool local_calendar_time(std::time_t moment, std::tm& local) {
#ifdef _WIN32
    return localtime_s(&local, &moment) == 0;
#else
    return localtime_r(&moment, &local) != nullptr;
#endif
}

}  // namespace

std::optional<std::chrono::milliseconds> parse_time_of_day(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon != 1 && colon != 2) {
        return std::nullopt;
    }
    const std::optional<int> hours = digits_at(text, 0, colon);
    const std::optional<int> minutes = digits_at(text, colon + 1, 2);
    std::optional<int> seconds = 0;
    std::optional<int> fraction_ms = 0;
    std::size_t rest = colon + 3;
    if (rest < text.size() && text[rest] == ':') {
        seconds = digits_at(text, rest + 1, 2);
        rest += 3;
        if (rest < text.size() && text[rest] == '.') {
            const std::size_t fraction_digits = text.size() - rest - 1;
            if (fraction_digits < 1 || fraction_digits > 3) {
                return std::nullopt;
            }
            fraction_ms = digits_at(text, rest + 1, fraction_digits);
            for (std::size_t i = fraction_digits; fraction_ms && i < 3; ++i) {
                *fraction_ms *= 10;
            }
            rest = text.size();
        }
    }
    if (!hours || !minutes || !seconds || !fraction_ms || rest != text.size() || *hours > 23 ||
        *minutes > 59 || *seconds > 59) {
        return std::nullopt;
    }
    return std::chrono::hours(*hours) + std::chrono::minutes(*minutes) +
           std::chrono::seconds(*seconds) + std::chrono::milliseconds(*fraction_ms);
}

std::optional<SystemTime> moment_today(std::chrono::milliseconds time_of_day, SystemTime now) {
    std::tm local{};
    if (!local_calendar_time(std::chrono::system_clock::to_time_t(now), local)) {
        return std::nullopt;
    }
    const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(time_of_day);
    local.tm_hour = static_cast<int>(whole_seconds.count() / 3600);
    local.tm_min = static_cast<int>(whole_seconds.count() / 60 % 60);
    local.tm_sec = static_cast<int>(whole_seconds.count() % 60);
    // The system decides whether summer time is in force at that time of the day.
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    if (at == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return std::chrono::system_clock::from_time_t(at) + (time_of_day - whole_seconds);
}

std::string local_time_text(SystemTime moment) {
    const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(moment - whole_seconds);
    std::tm local{};
    if (!local_calendar_time(std::chrono::system_clock::to_time_t(whole_seconds), local)) {
        return "?";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(milliseconds.count()));
    return text;
}

std::optional<std::string> timed_start_refusal(SystemTime moment, SystemTime now) {
    const std::string times = local_time_text(moment) + "，现在是 " + local_time_text(now);
    if (moment <= now) {
        return "开始时刻已经过去：" + times;
    }
    if (moment - now > longest_wait_for_moment) {
        return "开始时刻在 24 小时以后：" + times;
    }
    return std::nullopt;
}

}  // namespace velmora
