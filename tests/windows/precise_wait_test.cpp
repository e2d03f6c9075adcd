// The wait for due times that a play runs on, under Windows: the high-resolution waitable timer
// that the platform hands to the core, and the standard wait that a Windows without it keeps.
// Either way a stop must end a wait at once, and a wait must not end before its deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velmora/core/timing/due_time_waits.h"
#include "velmora/core/timing/play_clock.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/precise_timing.h"

namespace velmora {
namespace {

using Clock = StopRequest::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Far enough that a wait which the stop did not end shows plainly: it would end after it.
constexpr seconds long_wait{20};

struct WaitKind {
    std::string name;
    bool precise;  // the system's wait, or the standard one of a Windows that lacks it
};

// The platform's due-time waits, with or without its precise wait, handed to the core for the
// StopRequest objects made while it lives.
class WaitsWithOrWithoutPrecise final : public DueTimeWaits {
public:
    explicit WaitsWithOrWithoutPrecise(bool precise) : precise_(precise) {
        set_due_time_waits(this);
    }
    ~WaitsWithOrWithoutPrecise() override { set_due_time_waits(nullptr); }
    WaitsWithOrWithoutPrecise(const WaitsWithOrWithoutPrecise&) = delete;
    WaitsWithOrWithoutPrecise& operator=(const WaitsWithOrWithoutPrecise&) = delete;

    void use_precise_timers_on_this_thread() override {
        platform::use_precise_timers_on_this_thread();
    }
    std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() override {
        return precise_ ? platform::make_precise_wait() : nullptr;
    }
    void run_this_thread_ahead_of_ordinary_work() override {
        platform::run_this_thread_ahead_of_ordinary_work();
    }
    std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work() override {
        return std::make_shared<platform::ThreadAheadOfOrdinaryWork>();
    }

private:
    bool precise_;
};

class PreciseWait : public ::testing::TestWithParam<WaitKind> {
protected:
    void SetUp() override { use_precise_timers_on_this_thread(); }

    WaitsWithOrWithoutPrecise waits_{GetParam().precise};
    StopRequest end_;
};

TEST(PreciseWaitOfTheSystem, IsOfferedWhereHighResolutionTimersExist) {
    // Wine, like Windows 10 1803 and later, accepts the high-resolution flag: the tests below
    // then run the system's wait and not only the fallback.
    EXPECT_NE(platform::make_precise_wait(), nullptr);
}

TEST_P(PreciseWait, AStopFromAnotherThreadEndsALongWaitAtOnce) {
    const Clock::time_point start = Clock::now();
    std::thread stopper([this] {
        std::this_thread::sleep_for(milliseconds(50));
        end_.request();
    });
    const bool came = end_.wait_until(start + long_wait);
    stopper.join();
    EXPECT_FALSE(came);
    EXPECT_LT(Clock::now(), start + long_wait);
}

TEST_P(PreciseWait, AStopBeforeTheWaitEndsItAtOnceUntilCleared) {
    end_.request();
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(end_.wait_until(start + long_wait));
    EXPECT_FALSE(end_.wait_until(start + long_wait));
    EXPECT_LT(Clock::now(), start + long_wait);

    end_.clear();
    const Clock::time_point deadline = Clock::now() + milliseconds(30);
    EXPECT_TRUE(end_.wait_until(deadline));
    EXPECT_GE(Clock::now(), deadline);
}

TEST_P(PreciseWait, WaitsEndAtTheirDeadlinesAndNeverBefore) {
    // Due times as a tune has them: a chord (no wait), short steps, one past the tick.
    const Clock::time_point start = Clock::now();
    for (milliseconds after : {milliseconds(0), milliseconds(1), milliseconds(3), milliseconds(3),
                               milliseconds(20), milliseconds(37)}) {
        const Clock::time_point deadline = start + after;
        ASSERT_TRUE(end_.wait_until(deadline)) << after.count() << " ms";
        EXPECT_GE(Clock::now(), deadline) << after.count() << " ms";
    }
    // A deadline already past gives true at once.
    EXPECT_TRUE(end_.wait_until(start));
}

TEST_P(PreciseWait, OneStopEndsTheWaitsOfTwoThreads) {
    const Clock::time_point start = Clock::now();
    std::vector<int> came(2, -1);
    std::vector<std::thread> waiters;
    for (int& result : came) {
        waiters.emplace_back(
            [this, &result, start] { result = end_.wait_until(start + long_wait); });
    }
    std::this_thread::sleep_for(milliseconds(50));
    end_.request();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(came, (std::vector<int>{0, 0}));
    EXPECT_LT(Clock::now(), start + long_wait);
}

TEST_P(PreciseWait, AWakeEndsAWaitWhoseConditionCameTrueAndNoOther) {
    // The pause chord's press: the waiting player looks at its condition again at once.
    std::atomic<bool> pressed{false};
    const Clock::time_point start = Clock::now();
    std::thread presser([this, &pressed] {
        std::this_thread::sleep_for(milliseconds(50));
        end_.wake();  // nothing to see yet: the wait goes on
        std::this_thread::sleep_for(milliseconds(50));
        pressed.store(true);
        end_.wake();
    });
    const WaitEnd why = end_.wait_until(start + long_wait, [&] { return pressed.load(); });
    presser.join();
    EXPECT_EQ(why, WaitEnd::woken);
    EXPECT_GE(Clock::now(), start + milliseconds(100));
    EXPECT_LT(Clock::now(), start + long_wait);

    // A wake left over from before does not end a later wait early.
    end_.wake();
    const Clock::time_point deadline = Clock::now() + milliseconds(30);
    EXPECT_EQ(end_.wait_until(deadline, [] { return false; }), WaitEnd::due);
    EXPECT_GE(Clock::now(), deadline);

    // Nor the plain wait, which only a stop ends before its deadline.
    end_.wake();
    const Clock::time_point plain_deadline = Clock::now() + milliseconds(30);
    EXPECT_TRUE(end_.wait_until(plain_deadline));
    EXPECT_GE(Clock::now(), plain_deadline);
}

INSTANTIATE_TEST_SUITE_P(BothWaits, PreciseWait,
                         ::testing::Values(WaitKind{"HighResolutionTimer", true},
                                           WaitKind{"StandardWait", false}),
                         [](const ::testing::TestParamInfo<WaitKind>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace velmora
