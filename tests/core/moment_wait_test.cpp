// The wait for a moment of the system clock on a clock that jumps from one wait's end to the
// next, and a system clock of the test's own that it steps while the wait lasts.
#include "velmora/core/timing/moment_wait.h"

#include <gtest/gtest.h>

#include <vector>

#include "stepped_system_clock.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

using testing::SteppedSystemClock;

constexpr PlayClock::time_point steady_zero{};

TEST(MomentWait, EndsBeforeTheMomentOnTheSteadyClockAndFollowsAStepOfTheSystemClock) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds step;  // at 3.2 s of the wait
        PlayClock::time_point expected_moment;
    };
    const Case cases[] = {
        {"no step", 0ns, steady_zero + 12500ms},
        {"the system clock stepped 5 s ahead: the moment comes 5 s sooner", 5s,
         steady_zero + 7500ms},
        {"stepped 2 s back: 2 s later", -2s, steady_zero + 14500ms},
        {"stepped by 3 ms, as a synchronisation does", 3ms, steady_zero + 12497ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JumpingPlayClock steady;
        SteppedSystemClock system(steady);
        steady.call_at(steady_zero + 3200ms, [&system, &c] { system.step(c.step); });
        StopRequest end;
        std::vector<long long> shown;
        std::optional<PlayClock::time_point> moment =
            wait_for_moment(steady, system, end, system.start() + 12500ms, 1500ms,
                            [&shown](std::chrono::seconds left) { shown.push_back(left.count()); });
        ASSERT_TRUE(moment);
        EXPECT_EQ(*moment, c.expected_moment);
        // The wait gives way `before` the moment, so that the play's lead-in fills the rest.
        EXPECT_EQ(*moment - steady.now(), 1500ms);
        // Never a second without a look at the system clock.
        for (std::size_t i = 1; i < system.readings().size(); ++i) {
            EXPECT_LE(system.readings()[i] - system.readings()[i - 1], longest_system_clock_gap);
        }
        // Every whole second once, from 13 (12.5 rounded up) down to 2; a step skips seconds or
        // shows some again.
        EXPECT_EQ(shown.front(), 13);
        EXPECT_EQ(shown.back(), 2);
    }
}

TEST(MomentWait, CountsDownEachSecondOnce) {
    JumpingPlayClock steady;
    SteppedSystemClock system(steady);
    StopRequest end;
    std::vector<long long> shown;
    wait_for_moment(steady, system, end, system.start() + 4s, 1s,
                    [&shown](std::chrono::seconds left) { shown.push_back(left.count()); });
    EXPECT_EQ(shown, (std::vector<long long>{4, 3, 2}));
}

TEST(MomentWait, AnEndRequestEndsTheWait) {
    JumpingPlayClock steady;
    SteppedSystemClock system(steady);
    StopRequest end;
    steady.call_at(steady_zero + 4s, [&end] { end.request(); });
    EXPECT_FALSE(wait_for_moment(steady, system, end, system.start() + 60s, 1s, {}));
    EXPECT_EQ(steady.now(), steady_zero + 4s);
}

TEST(MomentWait, TextsOfTheCountdownAndOfTheClock) {
    EXPECT_EQ(countdown_text(12s), "合奏倒计时：0:12");
    EXPECT_EQ(countdown_text(0s), "合奏倒计时：0:00");
    EXPECT_EQ(countdown_text(75s), "合奏倒计时：1:15");
    EXPECT_EQ(countdown_text(3723s), "合奏倒计时：1:02:03");
    EXPECT_EQ(clock_state_text(true, 3000us), "系统时钟已同步（估计误差 3 ms）");
    EXPECT_EQ(clock_state_text(true, 2400us), "系统时钟已同步（估计误差 3 ms）");
    EXPECT_EQ(clock_state_text(true, 0us), "系统时钟已同步（估计误差 1 ms）");
    EXPECT_EQ(clock_state_text(true, std::nullopt), "系统时钟已同步");
    EXPECT_EQ(clock_state_text(false, std::nullopt), "系统时钟未同步，合奏可能不齐");
}

}  // namespace
}  // namespace velmora
