// Key events through the real user32 SendInput, as a game's window would get them: a
// low-level keyboard hook sees each event that the system inserted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "low_level_key_hook.h"
#include "platform_parts.h"
#include "velmora/core/play/instrument.h"
#include "velmora/platform/key_input.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; the wait ends as soon as the events are in.
constexpr auto hook_limit = 20s;

system_types::Input key_record(std::uint16_t scan_code, bool down, std::uint32_t* extra) {
    system_types::Input input{};
    input.type = system_types::INPUT_KEYBOARD;
    input.ii.ki.wScan = scan_code;
    input.ii.ki.dwFlags =
        system_types::KEYEVENTF_SCANCODE | (down ? 0U : system_types::KEYEVENTF_KEYUP);
    input.ii.ki.dwExtraInfo = extra;
    return input;
}

TEST(WindowsKeyInput, SystemTakesOurRecordsAtTheirFullSize) {
    LowLevelKeyHook hook;
    ASSERT_TRUE(hook.installed());
    std::uint32_t extra = 0;
    system_types::Input records[] = {key_record(0x2C, true, &extra),
                                     key_record(0x2C, false, &extra)};
    EXPECT_EQ(platform::send_input(2, records, static_cast<int>(sizeof(system_types::Input))), 2U);
    std::vector<HookedKey> expected = {{0x2C, true, true}, {0x2C, false, true}};
    EXPECT_EQ(hook.wait_for(expected.size(), hook_limit), expected);
}

TEST(WindowsKeyInput, WrongRecordSizeIsRefusedAndSendsNothing) {
    LowLevelKeyHook hook;
    ASSERT_TRUE(hook.installed());
    std::uint32_t extra = 0;
    system_types::Input record = key_record(0x10, true, &extra);
    const int full = static_cast<int>(sizeof(system_types::Input));
    for (int size : {0, full - 4, full + 8, static_cast<int>(sizeof(system_types::KeyBdInput))}) {
        EXPECT_EQ(platform::send_input(1, &record, size), 0U) << "size " << size;
    }
    // The refused records never reached the system: the first key that the hook sees is the
    // one sent afterwards at the right size.
    system_types::Input marker = key_record(0x11, false, &extra);
    ASSERT_EQ(platform::send_input(1, &marker, full), 1U);
    std::vector<HookedKey> expected = {{0x11, false, true}};
    EXPECT_EQ(hook.wait_for(expected.size(), hook_limit), expected);
}

TEST(WindowsKeyInput, InstrumentKeysArriveAsScanCodesInTheirOrder) {
    // The core's press_key and release_key go to the system's input stream here.
    hand_platform_to_core();
    LowLevelKeyHook hook;
    ASSERT_TRUE(hook.installed());
    std::vector<HookedKey> expected;
    for (char letter : key) {
        std::uint16_t scan_code = vk.at(letter);
        press_key(scan_code);
        release_key(scan_code);
        expected.push_back({scan_code, true, true});
        expected.push_back({scan_code, false, true});
    }
    // A key pressed twice in a row: the system inserts both presses.
    press_key(vk.at('g'));
    press_key(vk.at('g'));
    release_key(vk.at('g'));
    expected.insert(expected.end(), {{0x22, true, true}, {0x22, true, true}, {0x22, false, true}});
    EXPECT_EQ(hook.wait_for(expected.size(), hook_limit), expected);
    EXPECT_TRUE(pressed_key.empty());
}

}  // namespace
}  // namespace velmora::testing
