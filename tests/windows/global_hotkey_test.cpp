// The hotkey facility against the real RegisterHotKey: taking, conflicting, giving up, and
// a press of the chord reaching the callback on the facility's thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "velmora/platform/global_hotkey.h"

namespace velmora::platform {
namespace {

using namespace std::chrono_literals;

const HotkeyChord stop_chord = {"control", "shift", "g"};

// Error code of RegisterHotKey when the chord is registered already.
constexpr const char* already_registered_code = "1409";

TEST(WindowsGlobalHotkey, SecondRegistrationConflictsUntilTheFirstIsGivenUp) {
    GlobalHotkey first;
    GlobalHotkey second;
    ASSERT_TRUE(first.register_chord(stop_chord, [](const std::string&) {}).ok());

    HotkeyOutcome taken = second.register_chord(stop_chord, [](const std::string&) {});
    EXPECT_EQ(taken.kind(), HotkeyFailure::conflict);
    EXPECT_NE(taken.reason().find("control+shift+g"), std::string::npos) << taken.reason();
    EXPECT_NE(taken.reason().find(already_registered_code), std::string::npos) << taken.reason();

    HotkeyOutcome given_up = first.unregister_chord(stop_chord);
    EXPECT_TRUE(given_up.ok()) << given_up.reason();
    HotkeyOutcome retaken = second.register_chord(stop_chord, [](const std::string&) {});
    EXPECT_TRUE(retaken.ok()) << retaken.reason();
}

TEST(WindowsGlobalHotkey, GivingUpAChordNotHeldFails) {
    GlobalHotkey hotkey;
    HotkeyOutcome never_taken = hotkey.unregister_chord(stop_chord);
    EXPECT_EQ(never_taken.kind(), HotkeyFailure::unregister_failed);
    EXPECT_FALSE(never_taken.reason().empty());

    ASSERT_TRUE(hotkey.register_chord(stop_chord, [](const std::string&) {}).ok());
    ASSERT_TRUE(hotkey.unregister_chord(stop_chord).ok());
    EXPECT_EQ(hotkey.unregister_chord(stop_chord).kind(), HotkeyFailure::unregister_failed);
}

TEST(WindowsGlobalHotkey, UnknownKeyNamesAreRefusedBeforeTheSystemIsAsked) {
    GlobalHotkey hotkey;
    for (const HotkeyChord& chord : std::vector<HotkeyChord>{
             {"control", "shift"}, {"control", "nokey"}, {"control", "g", "h"}, {}}) {
        HotkeyOutcome result = hotkey.register_chord(chord, [](const std::string&) {});
        EXPECT_EQ(result.kind(), HotkeyFailure::invalid_chord) << result.reason();
    }
}

// Types Ctrl+Shift+G by virtual key, as a keyboard would.
void type_stop_chord() {
    std::vector<INPUT> inputs;
    for (WORD key : {WORD{VK_CONTROL}, WORD{VK_SHIFT}, WORD{'G'}}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (WORD key : {WORD{'G'}, WORD{VK_SHIFT}, WORD{VK_CONTROL}}) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)),
              inputs.size());
}

TEST(WindowsGlobalHotkey, PressingTheChordCallsBackWithItsNames) {
    std::mutex mutex;
    std::condition_variable called;
    std::vector<std::string> events;
    DWORD callback_thread = 0;

    GlobalHotkey hotkey;
    HotkeyOutcome taken = hotkey.register_chord(stop_chord, [&](const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        callback_thread = GetCurrentThreadId();
        called.notify_all();
    });
    ASSERT_TRUE(taken.ok()) << taken.reason();
    type_stop_chord();

    std::unique_lock lock(mutex);
    called.wait_for(lock, 20s, [&] { return !events.empty(); });
    EXPECT_EQ(events, std::vector<std::string>{"control+shift+g"});
    EXPECT_NE(callback_thread, GetCurrentThreadId());
}

}  // namespace
}  // namespace velmora::platform
