// Key events on Windows: the shared record goes to user32's SendInput unchanged.
//
// <windows.h> defines INPUT_KEYBOARD, KEYEVENTF_KEYUP and KEYEVENTF_SCANCODE as macros, which
// would rewrite the constants of our own header, so that header comes first and its values
// are taken before the system's header is read.
#include "velmora/platform/key_input.h"

namespace velmora::platform::detail {

constexpr std::uint32_t own_input_keyboard = system_types::INPUT_KEYBOARD;
constexpr std::uint32_t own_keyeventf_keyup = system_types::KEYEVENTF_KEYUP;
constexpr std::uint32_t own_keyeventf_scancode = system_types::KEYEVENTF_SCANCODE;

}  // namespace velmora::platform::detail

#include <windows.h>

#include <cstddef>

namespace velmora::platform {

// Our record must be the system's INPUT, size for size and field for field, on every target
// (x86_64 and i686 differ in pointer size, and so in the offsets after `time`).
static_assert(sizeof(system_types::Input) == sizeof(INPUT));
static_assert(alignof(system_types::Input) == alignof(INPUT));
static_assert(offsetof(system_types::Input, type) == offsetof(INPUT, type));
static_assert(offsetof(system_types::Input, ii) == offsetof(INPUT, ki));
static_assert(offsetof(system_types::Input, ii) == offsetof(INPUT, mi));
static_assert(offsetof(system_types::Input, ii) == offsetof(INPUT, hi));
static_assert(sizeof(system_types::Input_I) == sizeof(INPUT) - offsetof(INPUT, ki));

static_assert(sizeof(system_types::KeyBdInput) == sizeof(KEYBDINPUT));
static_assert(offsetof(system_types::KeyBdInput, wVk) == offsetof(KEYBDINPUT, wVk));
static_assert(offsetof(system_types::KeyBdInput, wScan) == offsetof(KEYBDINPUT, wScan));
static_assert(offsetof(system_types::KeyBdInput, dwFlags) == offsetof(KEYBDINPUT, dwFlags));
static_assert(offsetof(system_types::KeyBdInput, time) == offsetof(KEYBDINPUT, time));
static_assert(offsetof(system_types::KeyBdInput, dwExtraInfo) == offsetof(KEYBDINPUT, dwExtraInfo));
static_assert(sizeof(system_types::KeyBdInput::dwExtraInfo) == sizeof(KEYBDINPUT::dwExtraInfo));

static_assert(sizeof(system_types::MouseInput) == sizeof(MOUSEINPUT));
static_assert(offsetof(system_types::MouseInput, dx) == offsetof(MOUSEINPUT, dx));
static_assert(offsetof(system_types::MouseInput, dy) == offsetof(MOUSEINPUT, dy));
static_assert(offsetof(system_types::MouseInput, mouseData) == offsetof(MOUSEINPUT, mouseData));
static_assert(offsetof(system_types::MouseInput, dwFlags) == offsetof(MOUSEINPUT, dwFlags));
static_assert(offsetof(system_types::MouseInput, time) == offsetof(MOUSEINPUT, time));
static_assert(offsetof(system_types::MouseInput, dwExtraInfo) == offsetof(MOUSEINPUT, dwExtraInfo));
static_assert(sizeof(system_types::MouseInput::dwExtraInfo) == sizeof(MOUSEINPUT::dwExtraInfo));

static_assert(sizeof(system_types::HardwareInput) == sizeof(HARDWAREINPUT));
static_assert(offsetof(system_types::HardwareInput, uMsg) == offsetof(HARDWAREINPUT, uMsg));
static_assert(offsetof(system_types::HardwareInput, wParamL) == offsetof(HARDWAREINPUT, wParamL));
static_assert(offsetof(system_types::HardwareInput, wParamH) == offsetof(HARDWAREINPUT, wParamH));

static_assert(detail::own_input_keyboard == INPUT_KEYBOARD);
static_assert(detail::own_keyeventf_keyup == KEYEVENTF_KEYUP);
static_assert(detail::own_keyeventf_scancode == KEYEVENTF_SCANCODE);

// SendInput takes the records as non-const but only reads them.
std::uint32_t send_input(std::uint32_t count, const system_types::Input* inputs, int size) {
    return ::SendInput(count, reinterpret_cast<INPUT*>(const_cast<system_types::Input*>(inputs)),
                       size);
}

// SendInput needs no connection made ahead of the first event.
system_types::Outcome open_key_input() {
    return {};
}

// SendInput hands each event to the system's input stream at once: nothing to wake.
void wake_key_input() {}

// Windows repeats no injected key and keeps no state for this process that outlives it: the
// keys that the music holds stay held, as they do when a play ends.
// SendInput has no way to keep the foreground where it is: the check just before is all.
bool hold_input_focus_at(std::uint64_t /*input_focus*/) {
    return true;
}

void let_input_focus_move() {}

void release_keys_at_system() {}

// Nothing to install on Windows; see release_keys_at_system.
void release_keys_on_termination() {}

}  // namespace velmora::platform
