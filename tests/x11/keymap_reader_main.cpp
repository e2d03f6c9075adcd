// A stand-in for a game that reads its keyboard once a frame instead of taking key events: it
// asks the X server which keys are down (the QueryKeymap request, which Xlib's XQueryKeymap
// sends) every 1/60 s, on absolute deadlines, and counts a strike when a key is down at one
// reading and was up at the reading before. Prints "ready" once it reads, then one line per
// strike seen:
//   strike <keycode> <reading number>
// and, when its input ends, a last line "readings <count> latest <µs>" with the most that a
// reading came after its deadline: a busy machine may make it late, as it may a game. It asks
// for a real-time priority, which it gets where it may have one, to be late less often.
#include <sched.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds reading_period{1'000'000'000 / 60};

using Keymap = std::array<std::uint8_t, 32>;

bool read_keymap(xcb_connection_t* connection, Keymap& keys) {
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (reply == nullptr) {
        return false;
    }
    std::copy(std::begin(reply->keys), std::end(reply->keys), keys.begin());
    std::free(reply);
    return true;
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "cannot connect to the X display\n");
        return 1;
    }
    Keymap before{};
    if (!read_keymap(connection, before)) {
        std::fprintf(stderr, "QueryKeymap got no reply\n");
        return 1;
    }
    std::atomic<bool> input_ended{false};
    std::thread watch_input([&input_ended] {
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        input_ended = true;
    });
    std::printf("ready\n");
    std::fflush(stdout);

    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    sched_setscheduler(0, SCHED_FIFO, &priority);  // where it is refused, the reader is late more

    const Clock::time_point start = Clock::now();
    long long readings = 0;
    Clock::duration latest{};
    while (!input_ended) {
        const Clock::time_point deadline = start + reading_period * (readings + 1);
        std::this_thread::sleep_until(deadline);
        latest = std::max(latest, Clock::now() - deadline);
        Keymap now{};
        if (!read_keymap(connection, now)) {
            std::fprintf(stderr, "QueryKeymap got no reply\n");
            return 1;
        }
        ++readings;
        for (int keycode = 8; keycode < 256; ++keycode) {
            const auto bit = static_cast<std::uint8_t>(1U << (keycode % 8));
            const std::size_t byte = static_cast<std::size_t>(keycode / 8);
            if ((now[byte] & bit) != 0 && (before[byte] & bit) == 0) {
                std::printf("strike %d %lld\n", keycode, readings);
            }
        }
        std::fflush(stdout);
        before = now;
    }
    watch_input.join();
    std::printf("readings %lld latest %lld\n", readings,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(latest).count()));
    xcb_disconnect(connection);
    return 0;
}
