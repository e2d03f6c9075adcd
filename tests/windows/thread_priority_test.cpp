// The striking thread's priority under Windows (Wine when cross-built), as the system reports
// it at each key of a real play: time-critical while the play strikes, in the multimedia class
// scheduler's "Pro Audio" task where avrt.dll takes it in, and back to what it had at the
// play's end; and a play whose raise is refused strikes the same keys at the priority it had.
// Wine grants every raise of a thread's own priority, so the refusal is the one the core meets
// when the system gives it no raise at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "default_settings.h"
#include "function_report.h"
#include "smf_bytes.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/play/play_sequence.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/due_time_waits.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/precise_timing.h"

namespace velmora {
namespace {

// Taken before <windows.h>, whose macro of the same name would rewrite it.
constexpr std::uint32_t key_up_flag = system_types::KEYEVENTF_KEYUP;

}  // namespace
}  // namespace velmora

#include <windows.h>

namespace velmora {
namespace {

using testing::note_off;
using testing::note_on;
using testing::track;

// A key event and the scheduling of the thread that sent it, as the system reported it then.
struct StruckKey {
    std::uint16_t scan_code;
    bool down;
    std::string scheduling;
};

// The core's key output for the test's life: writes down each event with the scheduling of the
// thread that sends it, and sends nothing on to the system.
class SchedulingAtEachKey final : public KeyOutput {
public:
    SchedulingAtEachKey() : output_before_(set_key_output(this)) {}
    ~SchedulingAtEachKey() override { set_key_output(output_before_); }
    SchedulingAtEachKey(const SchedulingAtEachKey&) = delete;
    SchedulingAtEachKey& operator=(const SchedulingAtEachKey&) = delete;

    system_types::Outcome open() override { return {}; }
    std::uint32_t send(std::uint32_t count, const system_types::Input* inputs, int) override {
        std::lock_guard lock(mutex_);
        for (std::uint32_t i = 0; i < count; ++i) {
            const system_types::KeyBdInput& key = inputs[i].ii.ki;
            keys_.push_back(
                {key.wScan, (key.dwFlags & key_up_flag) == 0, platform::this_thread_scheduling()});
        }
        return count;
    }

    std::vector<StruckKey> keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }

private:
    KeyOutput* output_before_;
    mutable std::mutex mutex_;
    std::vector<StruckKey> keys_;
};

// The platform's due-time waits, handed to the core for the test's life; with `raise_refused`,
// a system that gives the striking thread no raise.
class PlatformWaits final : public DueTimeWaits {
public:
    explicit PlatformWaits(bool raise_refused) : raise_refused_(raise_refused) {
        set_due_time_waits(this);
    }
    ~PlatformWaits() override { set_due_time_waits(nullptr); }
    PlatformWaits(const PlatformWaits&) = delete;
    PlatformWaits& operator=(const PlatformWaits&) = delete;

    void use_precise_timers_on_this_thread() override {
        platform::use_precise_timers_on_this_thread();
    }
    std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() override {
        return platform::make_precise_wait();
    }
    void run_this_thread_ahead_of_ordinary_work() override {
        if (!raise_refused_) {
            platform::run_this_thread_ahead_of_ordinary_work();
        }
    }
    std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work() override {
        if (raise_refused_) {
            return nullptr;
        }
        return std::make_shared<platform::ThreadAheadOfOrdinaryWork>();
    }

private:
    bool raise_refused_;
};

// What a play of a short tune struck, and the scheduling of its thread before and after it.
struct PlaySeen {
    std::vector<StruckKey> keys;
    std::string before;
    std::string after;
};

// Plays a chord and a note after it on a thread of its own, z on C4, with the platform's waits.
PlaySeen play_on_own_thread(bool raise_refused) {
    testing::use_default_settings();
    configure["lowest_pitch_name"] = 4;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("velmora_thread_priority_" + std::to_string(GetCurrentProcessId()) + ".mid");
    std::ofstream(path, std::ios::binary)
        << testing::smf({track({note_on(0, 60), note_on(0, 64), note_off(20, 60), note_off(0, 64),
                                note_on(20, 67), note_off(20, 67)})},
                        1, 500);
    PlatformWaits waits(raise_refused);
    SchedulingAtEachKey output;
    PlaySeen seen;
    std::thread player([&] {
        seen.before = platform::this_thread_scheduling();
        StopRequest end;
        testing::FunctionReport report;
        play_sequence(path.u8string(), end, KeyboardPlay{report});
        seen.after = platform::this_thread_scheduling();
    });
    player.join();
    std::filesystem::remove(path);
    seen.keys = output.keys();
    return seen;
}

// The scan codes and directions of `keys`, in their order.
std::vector<std::pair<std::uint16_t, bool>> strokes_of(const std::vector<StruckKey>& keys) {
    std::vector<std::pair<std::uint16_t, bool>> strokes;
    for (const StruckKey& key : keys) {
        strokes.emplace_back(key.scan_code, key.down);
    }
    return strokes;
}

constexpr std::uint16_t z = 0x2C, c = 0x2E, b = 0x30;
const std::vector<std::pair<std::uint16_t, bool>> tune_strokes = {
    {z, true}, {c, true}, {z, false}, {c, false}, {b, true}, {b, false}};

// THREAD_PRIORITY_TIME_CRITICAL, as this_thread_scheduling gives it, and the normal priority.
const std::string time_critical = "priority 15";
const std::string normal = "priority 0";

// True when this system puts a thread into the "Pro Audio" task, as the platform asks it to.
bool pro_audio_offered() {
    HMODULE library = LoadLibraryW(L"avrt.dll");
    if (library == nullptr) {
        return false;
    }
    using Join = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
    using Leave = BOOL(WINAPI*)(HANDLE);
    auto join = reinterpret_cast<Join>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "AvSetMmThreadCharacteristicsW")));
    auto leave = reinterpret_cast<Leave>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "AvRevertMmThreadCharacteristics")));
    bool offered = false;
    std::thread([&] {
        DWORD task_index = 0;
        HANDLE task = join ? join(L"Pro Audio", &task_index) : nullptr;
        offered = task != nullptr;
        if (task != nullptr && leave) {
            leave(task);
        }
    }).join();
    FreeLibrary(library);
    return offered;
}

TEST(WindowsStrikingThread, StrikesAtTimeCriticalPriorityAndEndsThePlayAtTheOneItHad) {
    const std::string raised = pro_audio_offered() ? time_critical + ", Pro Audio" : time_critical;
    const PlaySeen seen = play_on_own_thread(false);
    EXPECT_EQ(strokes_of(seen.keys), tune_strokes);
    for (const StruckKey& key : seen.keys) {
        EXPECT_EQ(key.scheduling, raised) << "key " << key.scan_code;
    }
    EXPECT_EQ(seen.before, normal);
    EXPECT_EQ(seen.after, normal);
}

TEST(WindowsStrikingThread, ARefusedRaisePlaysTheSameKeysAtThePriorityTheThreadHad) {
    const PlaySeen seen = play_on_own_thread(true);
    EXPECT_EQ(strokes_of(seen.keys), tune_strokes);
    for (const StruckKey& key : seen.keys) {
        EXPECT_EQ(key.scheduling, normal) << "key " << key.scan_code;
    }
    EXPECT_EQ(seen.before, normal);
    EXPECT_EQ(seen.after, normal);
}

}  // namespace
}  // namespace velmora
