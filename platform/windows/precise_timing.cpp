#include "velmora/platform/precise_timing.h"

#include <windows.h>
// timeapi.h uses the types of windows.h.
#include <timeapi.h>

#include <chrono>
#include <mutex>
#include <string>

namespace velmora::platform {
namespace {

// Not in MinGW's headers. High-resolution waitable timers came with Windows 10 1803; an older
// Windows refuses the flag, and the standard wait is taken instead.
constexpr DWORD create_waitable_timer_high_resolution = 0x00000002;

// SetProcessInformation came with Windows 8, so it is looked up at run time: an import would
// keep the program from starting on Windows 7. Its types are declared here for the same reason.
constexpr int process_power_throttling = 4;  // PROCESS_INFORMATION_CLASS::ProcessPowerThrottling
constexpr ULONG power_throttling_current_version = 1;
constexpr ULONG power_throttling_ignore_timer_resolution = 0x4;
struct PowerThrottlingState {
    ULONG Version;
    ULONG ControlMask;
    ULONG StateMask;
};
using SetProcessInformationCall = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);

// The function `name` of `module`, or null where that Windows has none.
template <typename Call>
Call function_of(HMODULE module, const char* name) {
    FARPROC found = GetProcAddress(module, name);
    // Through void(*)(), which the compiler accepts as a cast between any function types.
    return found ? reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found)) : nullptr;
}

// Windows 11 lets the 1 ms timer resolution lapse for a process whose windows are hidden,
// minimised or covered, which is this program's state for the whole of a play, with the game
// in front: waits would then end on the 15.6 ms tick. This opts the process out where the
// system knows the control; a Windows that does not refuses it, and has no such throttling.
void keep_timer_resolution_behind_other_windows() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set_information =
        kernel ? function_of<SetProcessInformationCall>(kernel, "SetProcessInformation") : nullptr;
    if (set_information == nullptr) {
        return;
    }
    PowerThrottlingState state{power_throttling_current_version,
                               power_throttling_ignore_timer_resolution, 0};
    static_cast<void>(
        set_information(GetCurrentProcess(), process_power_throttling, &state, sizeof state));
}

// The multimedia class scheduler (avrt.dll, Vista and later) lifts a thread in a "Pro Audio"
// task above the rest of the machine's work for as long as it is in it. Looked up at run time,
// like SetProcessInformation, so that a Windows without it still starts the program.
using JoinMultimediaTaskCall = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
using LeaveMultimediaTaskCall = BOOL(WINAPI*)(HANDLE);

// True while the calling thread is in the "Pro Audio" task, for this_thread_scheduling.
thread_local bool in_pro_audio_task = false;

HANDLE new_high_resolution_timer() {
    return CreateWaitableTimerExW(nullptr, nullptr, create_waitable_timer_high_resolution,
                                  TIMER_ALL_ACCESS);
}

// A closed handle however the wait ends.
struct OwnedHandle {
    HANDLE handle = nullptr;

    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE owned) : handle(owned) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
};

// A high-resolution waitable timer set to each deadline, waited for together with an event
// that interrupt() sets, so that a stop ends the wait at once, and one that wake() sets for a
// single wait.
class HighResolutionWait final : public system_types::InterruptibleWait {
public:
    HighResolutionWait(HANDLE stop, HANDLE wake, HANDLE timer)
        : stop_{stop}, wake_{wake}, timer_{timer} {}

    bool wait_until(std::chrono::steady_clock::time_point deadline) override {
        // A second thread that waits at the same time gets a timer of its own: setting the
        // shared one would move the first thread's deadline.
        std::unique_lock shared_timer(timer_mutex_, std::try_to_lock);
        OwnedHandle own_timer;
        HANDLE timer = timer_.handle;
        if (!shared_timer.owns_lock()) {
            own_timer.handle = new_high_resolution_timer();
            timer = own_timer.handle;
        }
        for (;;) {
            if (WaitForSingleObject(stop_.handle, 0) == WAIT_OBJECT_0) {
                return false;
            }
            auto left = deadline - std::chrono::steady_clock::now();
            if (left <= left.zero()) {
                return true;
            }
            // In units of 100 ns, rounded up; negative: relative to now.
            LARGE_INTEGER due;
            due.QuadPart =
                -std::chrono::ceil<std::chrono::duration<LONGLONG, std::ratio<1, 10000000>>>(left)
                     .count();
            if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
                return wait_in_milliseconds(deadline);
            }
            HANDLE handles[] = {stop_.handle, wake_.handle, timer};
            DWORD woken = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_OBJECT_0 + 1) {
                CancelWaitableTimer(timer);
                return false;
            }
            if (woken != WAIT_OBJECT_0 + 2) {
                return wait_in_milliseconds(deadline);
            }
            // The timer counts in its own units from its own start: the loop ends only once
            // the steady clock has reached the deadline as well.
        }
    }

    void interrupt() override { SetEvent(stop_.handle); }

    void reset() override { ResetEvent(stop_.handle); }

    void wake() override { SetEvent(wake_.handle); }

private:
    // What is left should a timer call fail: the two events with a timeout in whole ms.
    bool wait_in_milliseconds(std::chrono::steady_clock::time_point deadline) {
        HANDLE handles[] = {stop_.handle, wake_.handle};
        for (;;) {
            auto left = deadline - std::chrono::steady_clock::now();
            if (left <= left.zero()) {
                return WaitForSingleObject(stop_.handle, 0) != WAIT_OBJECT_0;
            }
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            DWORD timeout = ms < 0x7fffffff ? static_cast<DWORD>(ms) : 0x7fffffff;
            DWORD woken = WaitForMultipleObjects(2, handles, FALSE, timeout);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_OBJECT_0 + 1) {
                return false;
            }
        }
    }

    OwnedHandle stop_;
    OwnedHandle wake_;  // auto-reset: one wake() ends one wait
    OwnedHandle timer_;
    std::mutex timer_mutex_;
};

}  // namespace

void use_precise_timers_on_this_thread() {
    // Windows sets timer resolution per process; 1 ms lets waits end within about a millisecond
    // of their deadline instead of the default 15.6 ms tick.
    static const bool raised = [] {
        keep_timer_resolution_behind_other_windows();
        return timeBeginPeriod(1) == TIMERR_NOERROR;
    }();
    (void)raised;
}

void run_this_thread_ahead_of_ordinary_work() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

struct ThreadAheadOfOrdinaryWork::Earlier {
    int priority = THREAD_PRIORITY_NORMAL;
    HMODULE multimedia_library = nullptr;
    HANDLE multimedia_task = nullptr;
};

ThreadAheadOfOrdinaryWork::ThreadAheadOfOrdinaryWork() : earlier_{std::make_unique<Earlier>()} {
    earlier_->priority = GetThreadPriority(GetCurrentThread());
    granted_ = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != FALSE;
    earlier_->multimedia_library = LoadLibraryW(L"avrt.dll");
    if (earlier_->multimedia_library == nullptr) {
        return;
    }
    auto join = function_of<JoinMultimediaTaskCall>(earlier_->multimedia_library,
                                                    "AvSetMmThreadCharacteristicsW");
    DWORD task_index = 0;
    earlier_->multimedia_task = join ? join(L"Pro Audio", &task_index) : nullptr;
    in_pro_audio_task = earlier_->multimedia_task != nullptr;
    granted_ = granted_ || in_pro_audio_task;
}

ThreadAheadOfOrdinaryWork::~ThreadAheadOfOrdinaryWork() {
    if (earlier_->multimedia_task != nullptr) {
        auto leave = function_of<LeaveMultimediaTaskCall>(earlier_->multimedia_library,
                                                          "AvRevertMmThreadCharacteristics");
        if (leave) {
            leave(earlier_->multimedia_task);
        }
        in_pro_audio_task = false;
    }
    if (earlier_->multimedia_library != nullptr) {
        FreeLibrary(earlier_->multimedia_library);
    }
    if (earlier_->priority != THREAD_PRIORITY_ERROR_RETURN) {
        SetThreadPriority(GetCurrentThread(), earlier_->priority);
    }
}

std::string this_thread_scheduling() {
    std::string text = "priority " + std::to_string(GetThreadPriority(GetCurrentThread()));
    return in_pro_audio_task ? text + ", Pro Audio" : text;
}

std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() {
    OwnedHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OwnedHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    OwnedHandle timer{new_high_resolution_timer()};
    if (stop.handle == nullptr || wake.handle == nullptr || timer.handle == nullptr) {
        return nullptr;
    }
    auto wait = std::make_unique<HighResolutionWait>(stop.handle, wake.handle, timer.handle);
    stop.handle = nullptr;
    wake.handle = nullptr;
    timer.handle = nullptr;
    return wait;
}

}  // namespace velmora::platform
