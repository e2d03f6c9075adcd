// This process's own key presses on their way through the X server, noted by the key layer as
// it sends them and taken off by the hotkey as their raw events come back.
//
// XTEST presses of every client come from the same device, so a listener to the server's raw
// key events can tell the presses that this process typed from a user's (or another
// program's) only by counting: each press sent here is noted before it is sent, and the
// listener takes one off for every raw press of that key from an XTEST device. A note that no
// raw event ever answers (the server drops a press of a key already down when auto-repeat is
// off for it) lapses after own_press_lapse. The ledger is the process's one, on any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace velmora::platform::x11 {

constexpr std::chrono::milliseconds own_press_lapse{1000};

// Notes a press of X keycode `keycode` about to be sent; withdraws the latest note of it
// again when the press could not be sent after all.
void note_own_press(std::uint8_t keycode);
void withdraw_own_press(std::uint8_t keycode);

// True, and the note taken off, when a press of `keycode` sent by this process within the
// last own_press_lapse has not been taken yet.
bool take_own_press(std::uint8_t keycode);

}  // namespace velmora::platform::x11
