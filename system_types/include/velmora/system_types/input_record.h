// The keyboard input record, laid out as the Win32 INPUT record and declared here rather than
// taken from <windows.h>, so that the core, the platform layer and the tests build with it on
// every platform. The platform layer checks the layout against the system's own.
#pragma once

#include <cstdint>

namespace velmora::system_types {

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

}  // namespace velmora::system_types
