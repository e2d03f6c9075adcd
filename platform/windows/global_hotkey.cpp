// System-wide chords on Windows: RegisterHotKey on the facility's own thread, whose message
// loop receives WM_HOTKEY and the wake-ups for the tasks that register and unregister.
#include <windows.h>

#include "../common/hotkey_service.h"
#include "windows_text.h"

namespace velmora::platform::detail {
namespace {

// Posted to the facility's thread when tasks wait for it.
constexpr UINT message_run_tasks = WM_APP + 1;

UINT virtual_key_of(const std::string& key) {
    if (int number = key_chord::function_key_number(key)) {
        return VK_F1 + static_cast<UINT>(number - 1);
    }
    // Letters have the virtual key of their upper case, digits their own code.
    char c = key[0];
    return c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 'a' + 'A') : static_cast<UINT>(c);
}

class Win32Hotkeys final : public HotkeyService {
public:
    Win32Hotkeys() { start(); }
    ~Win32Hotkeys() override { stop(); }

private:
    // A thread has a message queue only once it asks for a message, so the queue is made
    // before the thread is reported ready for PostThreadMessageW.
    void begin() override {
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        thread_id_ = GetCurrentThreadId();
    }

    HotkeyOutcome grab(int id, const key_chord::ChordKeys& keys, const std::string& text) override {
        // MOD_NOREPEAT: holding the chord down calls back once, not at the keyboard's repeat
        // rate.
        UINT modifiers = MOD_NOREPEAT | (keys.control ? MOD_CONTROL : 0) |
                         (keys.shift ? MOD_SHIFT : 0) | (keys.alt ? MOD_ALT : 0) |
                         (keys.super ? MOD_WIN : 0);
        if (!RegisterHotKey(nullptr, id, modifiers, virtual_key_of(keys.key))) {
            DWORD code = GetLastError();
            if (code == ERROR_HOTKEY_ALREADY_REGISTERED) {
                return taken_by_another_program(text, windows::system_error_text(code));
            }
            return refused_by_the_system(text, windows::system_error_text(code));
        }
        return {};
    }

    std::string let_go(int id) override {
        if (!UnregisterHotKey(nullptr, id)) {
            return windows::system_error_text(GetLastError());
        }
        return {};
    }

    system_types::Outcome wait_for_events() override {
        MSG message;
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            return system_types::Failure{"消息循环收到了 WM_QUIT"};
        }
        if (got < 0) {
            return system_types::Failure{"无法读取线程的消息：" +
                                         windows::system_error_text(GetLastError())};
        }
        if (message.message == WM_HOTKEY) {
            call_back(static_cast<int>(message.wParam));
        }
        return {};  // after message_run_tasks, the tasks run next
    }

    system_types::Outcome wake() override {
        if (!PostThreadMessageW(thread_id_, message_run_tasks, 0, 0)) {
            return system_types::Failure{windows::system_error_text(GetLastError())};
        }
        return {};
    }

    DWORD thread_id_ = 0;  // set by begin(), before any wake()
};

}  // namespace

std::unique_ptr<HotkeyService> system_hotkey_service() {
    return std::make_unique<Win32Hotkeys>();
}

}  // namespace velmora::platform::detail
