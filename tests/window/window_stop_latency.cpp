// Measures, on demand, how soon Ctrl+Shift+G silences the window edition: the real binary plays
// a note every 5 ms into the key logger's window, the chord is pressed through XTEST, and the
// time from the chord to the last key struck after it is taken from the X server's timestamps.
// Run under an X display: window_stop_latency [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "window_e2e_support.h"

namespace {

using namespace std::chrono_literals;
using velmora::testing::LoggerEvent;

constexpr int tune_notes = 12000;
constexpr int tune_spacing_ms = 5;

// Milliseconds from the chord's Shift press (just before its G) to the last instrument key
// struck after it; 0 when none was struck after it, -1 when the key logger has not reported the
// chord (its window lacked the focus, or a busy machine held the logger up).
int latency_of(const std::vector<LoggerEvent>& events, std::size_t first_of_round) {
    std::uint32_t chord_at = 0;
    for (std::size_t i = first_of_round; i < events.size(); ++i) {
        if (events[i].down && events[i].keycode == velmora::testing::keycode_shift_left) {
            chord_at = events[i].server_ms;
        }
    }
    if (chord_at == 0) {
        return -1;
    }
    std::uint32_t last_strike = chord_at;
    for (std::size_t i = first_of_round; i < events.size(); ++i) {
        if (events[i].down && velmora::testing::is_instrument_key(events[i].keycode)) {
            last_strike = std::max(last_strike, events[i].server_ms);
        }
    }
    return static_cast<int>(last_strike - chord_at);
}

int measure(int rounds) {
    velmora::testing::DisplayKeptAlive display;
    velmora::testing::KeyLoggerProcess logger;
    velmora::testing::WindowEditionProcess velmora(
        {{"测速.mid", velmora::testing::dense_tune(tune_notes, tune_spacing_ms)}});
    if (velmora.wait_for_main_window().empty()) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    std::vector<int> latencies;
    int unseen = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::size_t first_of_round = logger.events().size();
        velmora.double_click_first_entry();
        velmora::testing::focus_window(logger.window());
        std::size_t strikes_before = 0;
        for (const LoggerEvent& event : logger.events()) {
            strikes_before += velmora::testing::is_instrument_key(event.keycode);
        }
        if (!logger.wait_for_instrument_keys(strikes_before + 20)) {
            std::fprintf(stderr, "round %d: the play struck no keys\n", round);
            return 1;
        }
        velmora::testing::press_stop_chord();
        if (!velmora.process().wait_for_output("按下的按键是stop\n", round)) {
            std::fprintf(stderr, "round %d: the chord was not taken\n", round);
            return 1;
        }
        std::this_thread::sleep_for(300ms);
        int latency = latency_of(logger.events(), first_of_round);
        if (latency < 0) {
            ++unseen;
        } else {
            latencies.push_back(latency);
        }
    }
    velmora.press_escape();
    velmora.process().wait_exit();

    if (latencies.empty()) {
        std::fprintf(stderr, "the key logger saw none of the chords\n");
        return 1;
    }
    if (unseen > 0) {
        std::fprintf(stderr, "%d presses left out: the key logger had not reported them\n", unseen);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("| presses | median | max |\n|---|---|---|\n| %zu | %d ms | %d ms |\n",
                latencies.size(), latencies[latencies.size() / 2], latencies.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "needs an X display (DISPLAY is not set)\n");
        return 1;
    }
    try {
        return measure(argc > 1 ? std::atoi(argv[1]) : 50);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
