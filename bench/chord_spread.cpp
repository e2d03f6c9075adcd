// Strikes chords of 10 instrument keys through the real key layer at a focused X window (the
// tests' key logger) and prints how far apart the keys of one chord arrive there: from the
// first key-down received to the last, and likewise for the key-ups. Also prints how long
// the 10 send calls took on the sending side.
// Usage: velmora_bench_chord [rounds]   (needs DISPLAY; scripts/with_xvfb.sh gives one)
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "process_usage.h"
#include "velmora/platform/key_input.h"
#include "x11_key_logger.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Ten of the instrument's keys: z x c v b, a s d f g.
constexpr std::uint16_t chord_scan_codes[] = {0x2C, 0x2D, 0x2E, 0x2F, 0x30,
                                              0x1E, 0x1F, 0x20, 0x21, 0x22};
constexpr std::size_t chord_size = std::size(chord_scan_codes);

// One key event, one send_input call, as press_key and release_key make them.
bool send_scan_code(std::uint16_t scan_code, bool down) {
    velmora::system_types::Input input{};
    input.type = velmora::system_types::INPUT_KEYBOARD;
    input.ii.ki.wScan = scan_code;
    input.ii.ki.dwFlags = velmora::system_types::KEYEVENTF_SCANCODE |
                          (down ? 0 : velmora::system_types::KEYEVENTF_KEYUP);
    return velmora::platform::send_input(1, &input, static_cast<int>(sizeof input)) == 1;
}

double microseconds(Clock::duration span) {
    return std::chrono::duration<double, std::micro>(span).count();
}

// Sends the chord's key-downs or key-ups and gives how long the calls took, in µs.
double send_chord(bool down) {
    const Clock::time_point start = Clock::now();
    for (std::uint16_t scan_code : chord_scan_codes) {
        if (!send_scan_code(scan_code, down)) {
            throw std::runtime_error("send_input 未能发送按键");
        }
    }
    return microseconds(Clock::now() - start);
}

// From the first to the last arrival among `events` from index `from` on, in µs.
double arrival_spread(const std::vector<velmora::testing::LoggedKey>& events, std::size_t from) {
    Clock::time_point first = events[from].received_at;
    Clock::time_point last = first;
    for (std::size_t i = from; i < events.size(); ++i) {
        first = std::min(first, events[i].received_at);
        last = std::max(last, events[i].received_at);
    }
    return microseconds(last - first);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 200;
    try {
        if (velmora::system_types::Outcome opened = velmora::platform::open_key_input();
            !opened.ok()) {
            std::fprintf(stderr, "%s\n", opened.reason().c_str());
            return 1;
        }
        velmora::testing::X11KeyLogger logger;
        std::vector<double> down_spread, up_spread, send_us;
        std::size_t expected = 0;
        for (int round = 0; round < rounds; ++round) {
            for (bool down : {true, false}) {
                const std::size_t from = expected;
                send_us.push_back(send_chord(down));
                expected += chord_size;
                const auto events = logger.wait_for_events(expected, 5s);
                if (events.size() < expected) {
                    throw std::runtime_error("按键记录窗口没有收到整个和弦");
                }
                (down ? down_spread : up_spread).push_back(arrival_spread(events, from));
            }
            // A pause between chords, as between the notes of a tune.
            std::this_thread::sleep_for(2ms);
        }
        using velmora::bench::percentile;
        std::printf(
            "keys=%zu rounds=%d down_median_us=%.1f down_p90_us=%.1f down_max_us=%.1f "
            "up_median_us=%.1f up_max_us=%.1f send_median_us=%.1f send_max_us=%.1f\n",
            chord_size, rounds, percentile(down_spread, 0.5), percentile(down_spread, 0.9),
            percentile(down_spread, 1.0), percentile(up_spread, 0.5), percentile(up_spread, 1.0),
            percentile(send_us, 0.5), percentile(send_us, 1.0));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
