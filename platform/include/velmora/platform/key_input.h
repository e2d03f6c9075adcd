// Keyboard events by scan code, sent to whichever window has the input focus.
//
// The input record is declared here rather than taken from <windows.h>, with the layout of
// the Win32 INPUT record, so that the core and its tests build on every platform.
#pragma once

#include <cstdint>
#include <functional>

#include "velmora/platform/outcome.h"

namespace velmora::platform {

struct KeyBdInput {
    std::uint16_t wVk;
    std::uint16_t wScan;
    std::uint32_t dwFlags;
    std::uint32_t time;
    std::uint32_t* dwExtraInfo;
};

struct MouseInput {
    std::int32_t dx;
    std::int32_t dy;
    std::uint32_t mouseData;
    std::uint32_t dwFlags;
    std::uint32_t time;
    std::uint32_t* dwExtraInfo;
};

struct HardwareInput {
    std::uint32_t uMsg;
    std::int16_t wParamL;
    std::uint16_t wParamH;
};

union Input_I {
    KeyBdInput ki;
    MouseInput mi;
    HardwareInput hi;
};

struct Input {
    std::uint32_t type;
    Input_I ii;
};

constexpr std::uint32_t INPUT_KEYBOARD = 1;
constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;
constexpr std::uint32_t KEYEVENTF_SCANCODE = 0x0008;

// Inserts `count` records of `size` bytes each into the system's input stream, shaped like
// Win32 SendInput. Gives the number of records inserted; 0 when none was (a wrong size, no
// display). Goes to the installed key sink when a test has set one.
std::uint32_t send_input(std::uint32_t count, Input* inputs, int size);

// Connects to the system's input stream ahead of the first event. Succeeds when events can be
// delivered, else fails with what is missing (no X display, no XTEST).
Outcome open_key_input();

// Releases at the system every key that this process holds down there and waits until the
// system has taken the releases. Every path that ends the process calls it first.
void release_keys_at_system();

// Makes Ctrl+C, SIGTERM and a closed terminal release the keys held at the system before the
// process ends, and ignores SIGPIPE. Call it first thing in main; nothing to do on Windows.
void release_keys_on_termination();

// A replacement for the system's input stream: sees what send_input was given.
using KeySink = std::function<std::uint32_t(std::uint32_t count, const Input* inputs, int size)>;

// Routes send_input to `sink`; an empty sink restores the system's input stream. Set it only
// while no play runs.
void set_key_sink(KeySink sink);

}  // namespace velmora::platform
