// Key events on Linux go to the X server through XTEST, to whichever window has the focus.
#include "velmora/platform/key_input.h"

#include <optional>

#include "xtest_key_layer.h"

namespace velmora::platform {
namespace {

struct XKeyEvent {
    std::uint8_t keycode;
    bool down;
};

// With the evdev keymap that X servers use, an X keycode is the Linux input keycode plus 8,
// and the set-1 make codes of the letter rows equal their Linux keycodes. Records that this
// layer cannot express (virtual keys, Unicode characters, extended keys) give nothing.
std::optional<XKeyEvent> x_key_event(const system_types::Input& input) {
    constexpr std::uint32_t understood_flags =
        system_types::KEYEVENTF_SCANCODE | system_types::KEYEVENTF_KEYUP;
    constexpr std::uint16_t evdev_offset = 8;
    constexpr std::uint16_t highest_keycode = 255;
    if (input.type != system_types::INPUT_KEYBOARD) {
        return std::nullopt;
    }
    const system_types::KeyBdInput& key = input.ii.ki;
    if ((key.dwFlags & system_types::KEYEVENTF_SCANCODE) == 0 ||
        (key.dwFlags & ~understood_flags) != 0 || key.wScan == 0 ||
        key.wScan > highest_keycode - evdev_offset) {
        return std::nullopt;
    }
    return XKeyEvent{static_cast<std::uint8_t>(key.wScan + evdev_offset),
                     (key.dwFlags & system_types::KEYEVENTF_KEYUP) == 0};
}

}  // namespace

std::uint32_t send_input(std::uint32_t count, const system_types::Input* inputs, int size) {
    if (inputs == nullptr || size != static_cast<int>(sizeof(system_types::Input))) {
        return 0;
    }
    std::uint32_t sent = 0;
    for (; sent < count; ++sent) {
        std::optional<XKeyEvent> event = x_key_event(inputs[sent]);
        if (!event || !x11::XtestKeyLayer::instance().send(event->keycode, event->down)) {
            break;
        }
    }
    return sent;
}

system_types::Outcome open_key_input() {
    return x11::XtestKeyLayer::instance().open();
}

bool hold_input_focus_at(std::uint64_t input_focus) {
    return x11::XtestKeyLayer::instance().hold_focus_at(static_cast<std::uint32_t>(input_focus));
}

void let_input_focus_move() {
    x11::XtestKeyLayer::instance().let_focus_move();
}

void wake_key_input() {
    x11::XtestKeyLayer::instance().wake_server();
}

void release_keys_at_system() {
    x11::XtestKeyLayer::instance().release_all();
}

}  // namespace velmora::platform
