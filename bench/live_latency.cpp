// Live play's latency, as a player meets it: a MIDI keyboard (an output port on the JACK
// server that JACK_DEFAULT_SERVER names) writes notes at known times, and three figures are
// taken for each note from the write:
//   midi      to its arrival at a plain RtMidi input in this process: the system's own path;
//   velmora   to the key-down at a focused X window (the tests' key logger), through the
//             real console edition, Velmora --live, in a process of its own;
//   inside    from the arrival at Velmora's MIDI input to the key event handed to the key
//             layer, with the same input facility and live play in this process.
// Prints one line of key=value pairs per figure: median, p99 and worst, in µs.
// Usage: velmora_bench_live <Velmora> [notes]   (needs DISPLAY and a JACK server)
#include <RtMidi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform_parts.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/play/live_play.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/key_input.h"
#include "velmora/platform/midi_input.h"
#include "x11_key_logger.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The gap between notes: long enough for each to be through before the next is written.
constexpr auto note_gap = 20ms;

double microseconds(Clock::duration span) {
    return std::chrono::duration<double, std::micro>(span).count();
}

void print_figures(const char* name, std::vector<double> us) {
    if (us.empty()) {
        std::printf("%s notes=0\n", name);
        return;
    }
    std::sort(us.begin(), us.end());
    auto at = [&](double share) {
        return us[std::min(us.size() - 1, static_cast<std::size_t>(share * us.size()))];
    };
    std::printf("%s notes=%zu median_us=%.0f p99_us=%.0f max_us=%.0f\n", name, us.size(), at(0.5),
                at(0.99), us.back());
}

// The keyboard: a JACK output port; note n is C4 on and then off, every note_gap.
class Keyboard {
public:
    Keyboard() : out_(RtMidi::UNIX_JACK, "bench-keyboard") { out_.openVirtualPort("keys"); }
    static std::string port_name() { return "bench-keyboard:keys"; }

    // Writes one note-on (down) or note-off of C4 and gives the time of the write.
    Clock::time_point write(bool down) {
        unsigned char message[3] = {static_cast<unsigned char>(down ? 0x90 : 0x80), 60, 100};
        Clock::time_point at = Clock::now();
        out_.sendMessage(message, sizeof message);
        return at;
    }

private:
    RtMidiOut out_;
};

// Waits for a stamp set by another thread, up to a second.
class Stamp {
public:
    void set(Clock::time_point at) {
        {
            std::lock_guard lock(mutex_);
            at_ = at;
        }
        woken_.notify_all();
    }
    bool take(Clock::time_point& at) {
        std::unique_lock lock(mutex_);
        if (!woken_.wait_for(lock, 1s, [this] { return at_ != Clock::time_point{}; })) {
            return false;
        }
        at = at_;
        at_ = {};
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    Clock::time_point at_{};
};

std::vector<double> system_path(Keyboard& keyboard, int notes) {
    Stamp arrived;
    RtMidiIn in(RtMidi::UNIX_JACK, "bench-listener");
    unsigned port = 0;
    while (port < in.getPortCount() && in.getPortName(port) != Keyboard::port_name()) {
        ++port;
    }
    in.setCallback([](double, std::vector<unsigned char>*,
                      void* stamp) { static_cast<Stamp*>(stamp)->set(Clock::now()); },
                   &arrived);
    in.openPort(port, "in");
    std::this_thread::sleep_for(200ms);
    std::vector<double> us;
    for (int i = 0; i < 2 * notes; ++i) {
        Clock::time_point written = keyboard.write(i % 2 == 0);
        Clock::time_point at;
        if (arrived.take(at)) {
            us.push_back(microseconds(at - written));
        }
        std::this_thread::sleep_for(note_gap);
    }
    return us;
}

std::vector<double> through_velmora(Keyboard& keyboard, const char* velmora, int notes) {
    Stamp key_down;
    velmora::testing::X11KeyLogger logger([&](const velmora::testing::LoggedKey& key) {
        if (key.down) {
            key_down.set(key.received_at);
        }
    });
    velmora::testing::TemporaryFolder folder;
    velmora::testing::write_file(
        folder.path() / "configure.json",
        R"({"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, "black_key_1": 0, )"
        R"("black_key_2": 3, "black_key_3": 3})");
    velmora::testing::ChildOptions options;
    options.working_directory = folder.path();
    options.arguments = {"--live"};
    velmora::testing::ChildProcess player(velmora, options);
    if (!player.wait_for_output("（Ctrl+C 结束）\n")) {
        throw std::runtime_error("Velmora --live did not start: " + player.output() +
                                 player.error_output());
    }
    std::this_thread::sleep_for(200ms);
    std::vector<double> us;
    for (int i = 0; i < notes; ++i) {
        Clock::time_point written = keyboard.write(true);
        Clock::time_point at;
        if (key_down.take(at)) {
            us.push_back(microseconds(at - written));
        }
        std::this_thread::sleep_for(note_gap);
        keyboard.write(false);
        std::this_thread::sleep_for(note_gap);
    }
    static_cast<void>(player.stop(SIGINT));
    return us;
}

// A key output that notes when live play hands it a key event, and sends nothing on.
class StampingKeyOutput final : public velmora::KeyOutput {
public:
    explicit StampingKeyOutput(Stamp& handed) : handed_(handed) {}
    velmora::system_types::Outcome open() override { return {}; }
    std::uint32_t send(std::uint32_t count, const velmora::system_types::Input*, int) override {
        handed_.set(Clock::now());
        return count;
    }

private:
    Stamp& handed_;
};

std::vector<double> inside_velmora(Keyboard& keyboard, int notes) {
    Stamp arrived;
    Stamp handed;
    StampingKeyOutput stamping(handed);
    velmora::KeyOutput* platform_output = velmora::set_key_output(&stamping);
    velmora::LiveInbox inbox;
    std::vector<std::string> names = *velmora::platform::midi_input_names();
    std::size_t number =
        std::find(names.begin(), names.end(), Keyboard::port_name()) - names.begin();
    auto input = velmora::platform::MidiInput::open(
        number,
        [&](const velmora::platform::MidiInputMessage& message) {
            arrived.set(message.arrived);
            inbox.deliver(message.bytes, message.size, message.arrived);
        },
        [&] { inbox.report_loss(); });
    if (!input.ok()) {
        throw std::runtime_error(input.reason());
    }
    velmora::StopRequest end;
    velmora::ConsoleReport report;
    std::thread player([&] { velmora::live_play(inbox, end, report); });
    std::this_thread::sleep_for(200ms);
    std::vector<double> us;
    for (int i = 0; i < 2 * notes; ++i) {
        keyboard.write(i % 2 == 0);
        Clock::time_point from;
        Clock::time_point to;
        if (arrived.take(from) && handed.take(to)) {
            us.push_back(microseconds(to - from));
        }
        std::this_thread::sleep_for(note_gap);
    }
    end.request();
    player.join();
    input->reset();
    velmora::set_key_output(platform_output);
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora_bench_live <Velmora> [notes]\n");
        return 2;
    }
    int notes = argc > 2 ? std::stoi(argv[2]) : 300;
    velmora::hand_platform_to_core();
    try {
        Keyboard keyboard;
        print_figures("midi", system_path(keyboard, notes));
        print_figures("velmora", through_velmora(keyboard, argv[1], notes));
        print_figures("inside", inside_velmora(keyboard, notes));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "velmora_bench_live: %s\n", failure.what());
        return 1;
    }
    return 0;
}
