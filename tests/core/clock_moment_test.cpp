// The moment that players agree on: a time of day as they write it, that time today in local
// time, and the starts that cannot be waited for.
#include "velmora/core/timing/clock_moment.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(ClockMoment, TimesOfDayAsPlayersWriteThem) {
    struct Case {
        const char* text;
        std::optional<std::chrono::milliseconds> expected;
    };
    const Case cases[] = {
        {"20:30", 20h + 30min},
        {"7:05", 7h + 5min},
        {"0:00", 0ms},
        {"20:30:15", 20h + 30min + 15s},
        {"20:30:15.250", 20h + 30min + 15s + 250ms},
        {"20:30:15.25", 20h + 30min + 15s + 250ms},
        {"20:30:15.2", 20h + 30min + 15s + 200ms},
        {"23:59:59.999", 24h - 1ms},
        {"24:00", std::nullopt},
        {"20:60", std::nullopt},
        {"20:30:60", std::nullopt},
        {"20:3", std::nullopt},
        {"120:30", std::nullopt},
        {"20:30.250", std::nullopt},
        {"20:30:15.", std::nullopt},
        {"20:30:15.2500", std::nullopt},
        {"20:30:15:00", std::nullopt},
        {"20:30 ", std::nullopt},
        {"-1:00", std::nullopt},
        {"２０:３０", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_time_of_day(c.text), c.expected) << c.text;
    }
}

TEST(ClockMoment, MomentTodayIsThatTimeOfTheDayInLocalTime) {
    const SystemTime now = std::chrono::floor<std::chrono::milliseconds>(real_system_clock().now());
    // The time now, written down and read back, is now.
    std::optional<std::chrono::milliseconds> time_now = parse_time_of_day(local_time_text(now));
    ASSERT_TRUE(time_now) << local_time_text(now);
    EXPECT_EQ(moment_today(*time_now, now), now);
    std::optional<SystemTime> evening = moment_today(20h + 30min + 15s + 250ms, now);
    ASSERT_TRUE(evening);
    EXPECT_EQ(local_time_text(*evening), "20:30:15.250");
    EXPECT_LT(*evening - now, 24h);
    EXPECT_GT(*evening - now, -24h);
}

TEST(ClockMoment, ARefusalNamesTheMomentAndTheTimeNow) {
    const SystemTime now = *moment_today(12h, real_system_clock().now());
    struct Case {
        SystemTime moment;
        std::optional<std::string> expected;
    };
    const SystemTime far = now + 24h + 1ms;
    const Case cases[] = {
        {now - 1ms, "开始时刻已经过去：11:59:59.999，现在是 12:00:00.000"},
        {now, "开始时刻已经过去：12:00:00.000，现在是 12:00:00.000"},
        {now + 1ms, std::nullopt},
        {now + 24h, std::nullopt},
        {far, "开始时刻在 24 小时以后：" + local_time_text(far) + "，现在是 12:00:00.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timed_start_refusal(c.moment, now), c.expected) << local_time_text(c.moment);
    }
}

}  // namespace
}  // namespace velmora
