// The MIDI input facility on Windows over a WinMM of the test's own: the test links its own
// midiIn* entry points in place of winmm.dll's (Wine has no MIDI input without an ALSA
// sequencer), holds the callback that RtMidi gives midiInOpen, and calls it with MIM_DATA
// values as WinMM does for every short message. What reaches the key layer is what live play
// makes of them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "default_settings.h"
#include "recording_key_sink.h"
#include "velmora/core/play/live_play.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/midi_input.h"

// After the headers above, whose input record <windows.h>'s macros would rewrite; <windows.h>
// before mmsystem.h, which uses its types.
#include <windows.h>

#include <mmsystem.h>

namespace {

// The one device of the stand-in WinMM, while `device_present` holds.
std::atomic<bool> device_present{true};
std::atomic<DWORD_PTR> device_callback{0};
std::atomic<DWORD_PTR> device_instance{0};
HMIDIIN const device_handle = reinterpret_cast<HMIDIIN>(0x5eed);
const wchar_t device_name[] = L"测试键盘";

UINT WINAPI fake_get_num_devs() {
    return device_present ? 1 : 0;
}

MMRESULT WINAPI fake_get_dev_caps(UINT_PTR id, LPMIDIINCAPSW caps, UINT size) {
    if (!device_present || id != 0 || size < sizeof(MIDIINCAPSW)) {
        return MMSYSERR_BADDEVICEID;
    }
    *caps = MIDIINCAPSW{};
    wcscpy_s(caps->szPname, device_name);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fake_open(LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                          DWORD flags) {
    if (!device_present || id != 0 || (flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION) {
        return MMSYSERR_BADDEVICEID;
    }
    device_callback = callback;
    device_instance = instance;
    *handle = device_handle;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fake_close(HMIDIIN) {
    device_callback = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fake_header(HMIDIIN, LPMIDIHDR, UINT) {
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI fake_control(HMIDIIN) {
    return MMSYSERR_NOERROR;
}

}  // namespace

// The import slots that RtMidi calls through, filled with the stand-ins.
extern "C" {
decltype(&midiInGetNumDevs) __imp_midiInGetNumDevs = fake_get_num_devs;
decltype(&midiInGetDevCapsW) __imp_midiInGetDevCapsW = fake_get_dev_caps;
decltype(&midiInOpen) __imp_midiInOpen = fake_open;
decltype(&midiInClose) __imp_midiInClose = fake_close;
decltype(&midiInPrepareHeader) __imp_midiInPrepareHeader = fake_header;
decltype(&midiInUnprepareHeader) __imp_midiInUnprepareHeader = fake_header;
decltype(&midiInAddBuffer) __imp_midiInAddBuffer = fake_header;
decltype(&midiInStart) __imp_midiInStart = fake_control;
decltype(&midiInStop) __imp_midiInStop = fake_control;
decltype(&midiInReset) __imp_midiInReset = fake_control;
}

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::KeyEvent;

// A short message as WinMM packs it into MIM_DATA's first parameter: status in the low byte.
DWORD_PTR mim_data(unsigned status, unsigned data1 = 0, unsigned data2 = 0) {
    return status | (data1 << 8) | (data2 << 16);
}

void deliver(DWORD_PTR packed) {
    auto callback =
        reinterpret_cast<void(CALLBACK*)(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(
            device_callback.load());
    ASSERT_NE(callback, nullptr) << "the input was not opened through midiInOpen";
    callback(device_handle, MIM_DATA, device_instance, packed, 0);
}

// Live play on its own thread, fed by the opened input, with keys going to the recording sink.
class LiveOverWinmm : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_default_settings();
        device_present = true;
        system_types::Result<std::unique_ptr<platform::MidiInput>> opened =
            platform::MidiInput::open(
                0,
                [this](const platform::MidiInputMessage& message) {
                    inbox_.deliver(message.bytes, message.size, message.arrived);
                },
                [this] {
                    std::lock_guard lock(mutex_);
                    lost_ = true;
                    lost_signal_.notify_all();
                    inbox_.report_loss();
                });
        ASSERT_TRUE(opened.ok()) << opened.reason();
        input_ = std::move(*opened);
        player_ = std::thread([this] { live_end_ = live_play(inbox_, end_, console_); });
    }

    void TearDown() override {
        end_.request();
        if (player_.joinable()) {
            player_.join();
        }
        input_.reset();
    }

    // Waits until the sink holds `count` events.
    std::vector<KeyEvent> events_after(std::size_t count) {
        return sink_.wait_for_events(count, 5s);
    }

    testing::RecordingKeySink sink_;
    LiveInbox inbox_;
    StopRequest end_;
    ConsoleReport console_;
    std::unique_ptr<platform::MidiInput> input_;
    std::thread player_;
    LiveEnd live_end_ = LiveEnd::ended;
    std::mutex mutex_;
    std::condition_variable lost_signal_;
    bool lost_ = false;
};

constexpr std::uint16_t z = 0x2C, x = 0x2D, c = 0x2E;

// RtMidi numbers WinMM's names, which may repeat: two keyboards of one make are told apart.
TEST_F(LiveOverWinmm, TheDeviceIsListedByItsWideNameAndNumber) {
    system_types::Result<std::vector<std::string>> names = platform::midi_input_names();
    ASSERT_TRUE(names.ok()) << names.reason();
    EXPECT_EQ(*names, std::vector<std::string>{"测试键盘 0"});
    EXPECT_EQ(input_->name(), "测试键盘 0");
}

TEST_F(LiveOverWinmm, ShortMessagesStrikeTheirKeysAndOthersNothing) {
    const std::vector<DWORD_PTR> messages = {
        mim_data(0x90, 60, 100),  // C4 on: z down
        mim_data(0xF8),           // timing clock: dropped
        mim_data(0xFE),           // active sensing: dropped
        mim_data(0xB0, 64, 127),  // sustain pedal: nothing
        mim_data(0xC0, 5),        // program change: nothing
        mim_data(0xE0, 0, 64),    // pitch bend: nothing
        mim_data(0x91, 60, 90),   // C4 again on channel 2, held: z up, z down
        mim_data(0x90, 62, 0),    // D4 with velocity 0: x up
        mim_data(0x80, 60, 64),   // C4 off: z up
        mim_data(0x99, 64, 80),   // E4 on the percussion channel: c down
    };
    for (DWORD_PTR message : messages) {
        deliver(message);
    }
    const std::vector<KeyEvent> expected = {{z, true},  {z, false}, {z, true},
                                            {x, false}, {z, false}, {c, true}};
    EXPECT_EQ(events_after(expected.size()), expected);
    EXPECT_EQ(sink_.malformed_calls(), 0);
}

TEST_F(LiveOverWinmm, ADeviceThatGoesAwayIsNoticedAndItsKeysLetGo) {
    deliver(mim_data(0x90, 60, 100));
    ASSERT_EQ(events_after(1), (std::vector<KeyEvent>{{z, true}}));
    device_present = false;
    {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(lost_signal_.wait_for(lock, 3s, [this] { return lost_; }));
    }
    player_.join();
    EXPECT_EQ(live_end_, LiveEnd::input_lost);
    EXPECT_EQ(sink_.events(), (std::vector<KeyEvent>{{z, true}, {z, false}}));
}

}  // namespace
}  // namespace velmora
