#include <windows.h>

#include <cstddef>

#include "../common/system_key_input.h"

namespace velmora::platform {

// The record declared by the system must be the platform's INPUT, field for field.
static_assert(sizeof(Input) == sizeof(INPUT));
static_assert(offsetof(Input, type) == offsetof(INPUT, type));
static_assert(offsetof(Input, ii) == offsetof(INPUT, ki));
static_assert(sizeof(Input_I) == sizeof(INPUT) - offsetof(INPUT, ki));
static_assert(sizeof(KeyBdInput) == sizeof(KEYBDINPUT));
static_assert(offsetof(KeyBdInput, wVk) == offsetof(KEYBDINPUT, wVk));
static_assert(offsetof(KeyBdInput, wScan) == offsetof(KEYBDINPUT, wScan));
static_assert(offsetof(KeyBdInput, dwFlags) == offsetof(KEYBDINPUT, dwFlags));
static_assert(offsetof(KeyBdInput, time) == offsetof(KEYBDINPUT, time));
static_assert(offsetof(KeyBdInput, dwExtraInfo) == offsetof(KEYBDINPUT, dwExtraInfo));
static_assert(sizeof(MouseInput) == sizeof(MOUSEINPUT));
static_assert(offsetof(MouseInput, dx) == offsetof(MOUSEINPUT, dx));
static_assert(offsetof(MouseInput, dy) == offsetof(MOUSEINPUT, dy));
static_assert(offsetof(MouseInput, mouseData) == offsetof(MOUSEINPUT, mouseData));
static_assert(offsetof(MouseInput, dwFlags) == offsetof(MOUSEINPUT, dwFlags));
static_assert(offsetof(MouseInput, time) == offsetof(MOUSEINPUT, time));
static_assert(offsetof(MouseInput, dwExtraInfo) == offsetof(MOUSEINPUT, dwExtraInfo));
static_assert(sizeof(HardwareInput) == sizeof(HARDWAREINPUT));
static_assert(offsetof(HardwareInput, uMsg) == offsetof(HARDWAREINPUT, uMsg));
static_assert(offsetof(HardwareInput, wParamL) == offsetof(HARDWAREINPUT, wParamL));
static_assert(offsetof(HardwareInput, wParamH) == offsetof(HARDWAREINPUT, wParamH));
static_assert(INPUT_KEYBOARD == ::INPUT_KEYBOARD);
static_assert(KEYEVENTF_KEYUP == ::KEYEVENTF_KEYUP);
static_assert(KEYEVENTF_SCANCODE == ::KEYEVENTF_SCANCODE);

namespace detail {

std::uint32_t system_send_input(std::uint32_t count, Input* inputs, int size) {
    return ::SendInput(count, reinterpret_cast<INPUT*>(inputs), size);
}

std::optional<std::string> system_open_key_input() {
    return std::nullopt;
}

}  // namespace detail

// Windows releases nothing on its own when a process ends, but it does not repeat injected
// keys either; the keys that the music holds stay held, as the player has always done.
void release_keys_at_system() {}

// Nothing to install on Windows; see release_keys_at_system.
void release_keys_on_termination() {}

}  // namespace velmora::platform
