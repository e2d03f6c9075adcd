// Plays a MIDI file through the timed pass with a handler that only notes the time, and
// prints how late each message came against its due time, and the CPU time spent per second.
// With --spin-us N it waits instead through a variant that sleeps until N µs before each due
// time and spins the rest, to show what a final spin would buy and cost. With --standard-wait
// it leaves out the system's precise wait (on Windows the high-resolution waitable timer) and
// waits as a system without one does.
// Usage: velmora_bench_timing <file> [--spin-us N | --standard-wait]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform_parts.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/timing/due_time_waits.h"
#include "velmora/core/timing/play_clock.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/core/timing/timed_pass.h"
#include "velmora/platform/precise_timing.h"

// Last: on Windows it brings in <windows.h>, whose macros would rewrite the constants of the
// input record that the headers above declare.
#include "process_usage.h"

namespace {

using Clock = velmora::StopRequest::Clock;

// The whole play order of `file` at once.
std::vector<velmora::ScheduledMessage> play_order_at_once(const velmora::MidiFile& file) {
    std::vector<velmora::ScheduledMessage> order;
    velmora::PlayOrder play = file.play_order();
    velmora::ScheduledMessage due{};
    while (play.next(due)) {
        order.push_back(due);
    }
    return order;
}

// The timed pass's loop with a final spin of `spin` before each deadline.
void spinning_pass(const std::vector<velmora::ScheduledMessage>& order, velmora::StopRequest& end,
                   std::chrono::microseconds spin, std::vector<double>& lateness_us) {
    const Clock::time_point start = Clock::now();
    for (const velmora::ScheduledMessage& due : order) {
        const Clock::time_point deadline =
            start + std::chrono::round<Clock::duration>(std::chrono::duration<double>(due.seconds));
        if (!end.wait_until(deadline - spin)) {
            return;
        }
        while (Clock::now() < deadline) {
        }
        lateness_us.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - deadline).count());
    }
}

// The platform's due-time waits without its precise wait, for --standard-wait: the condition
// variable's wait serves.
class WithoutPreciseWait final : public velmora::DueTimeWaits {
public:
    void use_precise_timers_on_this_thread() override {
        velmora::platform::use_precise_timers_on_this_thread();
    }
    std::unique_ptr<velmora::system_types::InterruptibleWait> make_precise_wait() override {
        return nullptr;
    }
    void run_this_thread_ahead_of_ordinary_work() override {
        velmora::platform::run_this_thread_ahead_of_ordinary_work();
    }
    std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work() override {
        return std::make_shared<velmora::platform::ThreadAheadOfOrdinaryWork>();
    }
};

}  // namespace

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
    if (argc < 2) {
        std::fprintf(stderr,
                     "用法：velmora_bench_timing <文件> [--spin-us 微秒 | --standard-wait]\n");
        return 2;
    }
    const std::filesystem::path path = std::filesystem::u8path(argv[1]);
    const bool spin = argc > 3 && std::strcmp(argv[2], "--spin-us") == 0;
    if (argc > 2 && std::strcmp(argv[2], "--standard-wait") == 0) {
        static WithoutPreciseWait standard_waits;
        velmora::set_due_time_waits(&standard_waits);
    }
    try {
        const velmora::MidiFile file = velmora::MidiFile::open(path);
        velmora::use_precise_timers_on_this_thread();
        velmora::StopRequest end;
        const std::vector<velmora::ScheduledMessage> order = play_order_at_once(file);
        std::vector<double> lateness_us;
        lateness_us.reserve(order.size());
        const double cpu_before = velmora::bench::cpu_seconds();
        const Clock::time_point start = Clock::now();
        if (spin) {
            spinning_pass(order, end, std::chrono::microseconds(std::stoi(argv[3])), lateness_us);
        } else {
            velmora::timed_pass(
                file, end,
                [&](const velmora::DueMessage& due) {
                    lateness_us.push_back(
                        std::chrono::duration<double, std::micro>(Clock::now() - (start + due.at))
                            .count());
                    return true;
                },
                velmora::steady_play_clock(), velmora::PassOptions{});
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = velmora::bench::cpu_seconds() - cpu_before;

        const std::size_t tenth = lateness_us.size() / 10;
        const std::vector<double> first(lateness_us.begin(),
                                        lateness_us.begin() + static_cast<std::ptrdiff_t>(tenth));
        const std::vector<double> last(lateness_us.end() - static_cast<std::ptrdiff_t>(tenth),
                                       lateness_us.end());
        std::printf(
            "median_us=%.1f p99_us=%.1f max_us=%.1f drift_us=%.1f cpu_per_wall=%.5f "
            "messages=%zu\n",
            velmora::bench::percentile(lateness_us, 0.5),
            velmora::bench::percentile(lateness_us, 0.99),
            velmora::bench::percentile(lateness_us, 1.0),
            velmora::bench::percentile(last, 0.5) - velmora::bench::percentile(first, 0.5),
            cpu / wall, lateness_us.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
