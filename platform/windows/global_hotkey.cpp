// System-wide chords on Windows: RegisterHotKey on a thread of the facility's own, whose
// message loop receives WM_HOTKEY and the tasks that register and unregister.
#include "velmora/platform/global_hotkey.h"

#include <windows.h>

#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "../common/hotkey_chord.h"
#include "windows_text.h"

namespace velmora::platform {
namespace {

// Posted to the facility's thread when tasks wait for it.
constexpr UINT message_run_tasks = WM_APP + 1;

struct Registration {
    HotkeyChord chord;
    std::string text;
    int id = 0;
    HotkeyCallback callback;
};

UINT virtual_key_of(const std::string& key) {
    if (int number = detail::function_key_number(key)) {
        return VK_F1 + static_cast<UINT>(number - 1);
    }
    // Letters have the virtual key of their upper case, digits their own code.
    char c = key[0];
    return c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c);
}

}  // namespace

struct GlobalHotkey::Impl {
    Impl();
    ~Impl();

    // Runs `task` on the facility's thread and gives its result.
    HotkeyOutcome on_own_thread(std::function<HotkeyOutcome()> task);
    void serve(std::promise<DWORD>& ready);
    void run_tasks();

    HotkeyOutcome take(const HotkeyChord& chord, HotkeyCallback callback);
    HotkeyOutcome give_up(const HotkeyChord& chord);

    std::thread thread;
    DWORD thread_id = 0;

    std::mutex mutex;  // guards tasks
    std::deque<std::packaged_task<HotkeyOutcome()>> tasks;

    // Touched only on the facility's thread.
    std::vector<Registration> registrations;
    int next_id = 1;
};

GlobalHotkey::Impl::Impl() {
    std::promise<DWORD> ready;
    std::future<DWORD> started = ready.get_future();
    thread = std::thread([this, &ready] { serve(ready); });
    thread_id = started.get();
}

GlobalHotkey::Impl::~Impl() {
    // Nobody is left to tell of a chord that the system would not give up.
    static_cast<void>(on_own_thread([this] {
        while (!registrations.empty()) {
            static_cast<void>(give_up(HotkeyChord(registrations.back().chord)));
        }
        return HotkeyOutcome{};
    }));
    PostThreadMessageW(thread_id, WM_QUIT, 0, 0);
    thread.join();
}

HotkeyOutcome GlobalHotkey::Impl::on_own_thread(std::function<HotkeyOutcome()> task) {
    // A callback that registers or unregisters runs on the thread already.
    if (GetCurrentThreadId() == thread_id) {
        return task();
    }
    std::packaged_task<HotkeyOutcome()> packaged(std::move(task));
    std::future<HotkeyOutcome> result = packaged.get_future();
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(packaged));
    }
    if (!PostThreadMessageW(thread_id, message_run_tasks, 0, 0)) {
        std::lock_guard lock(mutex);
        tasks.clear();
        return {HotkeyFailure::unavailable,
                "无法把请求交给热键线程：" + windows::system_error_text(GetLastError())};
    }
    return result.get();
}

// The facility's thread. A thread has a message queue only once it asks for a message, so
// the queue is made before the thread reports itself ready for PostThreadMessageW.
void GlobalHotkey::Impl::serve(std::promise<DWORD>& ready) {
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ready.set_value(GetCurrentThreadId());
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == message_run_tasks) {
            run_tasks();
        } else if (message.message == WM_HOTKEY) {
            for (const Registration& registration : registrations) {
                if (registration.id == static_cast<int>(message.wParam)) {
                    // Copied, since the callback may unregister its own chord.
                    HotkeyCallback callback = registration.callback;
                    std::string text = registration.text;
                    callback(text);
                    break;
                }
            }
        }
    }
    run_tasks();
}

void GlobalHotkey::Impl::run_tasks() {
    std::deque<std::packaged_task<HotkeyOutcome()>> due;
    {
        std::lock_guard lock(mutex);
        due.swap(tasks);
    }
    for (auto& task : due) {
        task();
    }
}

HotkeyOutcome GlobalHotkey::Impl::take(const HotkeyChord& chord, HotkeyCallback callback) {
    Result<detail::ParsedChord> parsed = detail::parse_chord(chord);
    if (!parsed.ok()) {
        return {HotkeyFailure::invalid_chord, parsed.reason()};
    }
    const detail::ParsedChord& keys = *parsed;
    std::string text = detail::chord_text(chord);
    // MOD_NOREPEAT: holding the chord down calls back once, not at the keyboard's repeat rate.
    UINT modifiers = MOD_NOREPEAT | (keys.control ? MOD_CONTROL : 0) |
                     (keys.shift ? MOD_SHIFT : 0) | (keys.alt ? MOD_ALT : 0) |
                     (keys.super ? MOD_WIN : 0);
    int id = next_id++;
    if (!RegisterHotKey(nullptr, id, modifiers, virtual_key_of(keys.key))) {
        DWORD code = GetLastError();
        if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
            return detail::taken_by_another_program(text, windows::system_error_text(code));
        }
        return detail::refused_by_the_system(text, windows::system_error_text(code));
    }
    registrations.push_back({chord, text, id, std::move(callback)});
    return {};
}

HotkeyOutcome GlobalHotkey::Impl::give_up(const HotkeyChord& chord) {
    std::string text = detail::chord_text(chord);
    auto held = detail::registration_of(registrations, chord);
    if (held == registrations.end()) {
        return detail::not_registered_here(text);
    }
    int id = held->id;
    registrations.erase(held);
    if (!UnregisterHotKey(nullptr, id)) {
        return {HotkeyFailure::unregister_failed,
                "组合键“" + text + "”注销失败：" + windows::system_error_text(GetLastError())};
    }
    return {};
}

GlobalHotkey::GlobalHotkey() : impl_(std::make_unique<Impl>()) {}

GlobalHotkey::~GlobalHotkey() = default;

HotkeyOutcome GlobalHotkey::register_chord(const HotkeyChord& chord, HotkeyCallback callback) {
    return impl_->on_own_thread(
        [this, &chord, &callback] { return impl_->take(chord, std::move(callback)); });
}

HotkeyOutcome GlobalHotkey::unregister_chord(const HotkeyChord& chord) {
    return impl_->on_own_thread([this, &chord] { return impl_->give_up(chord); });
}

}  // namespace velmora::platform
