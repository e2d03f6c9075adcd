// Keyboard events by scan code, sent to whichever window has the input focus, in the shared
// input record (velmora/system_types/input_record.h).
#pragma once

#include <cstdint>

#include "velmora/system_types/input_record.h"
#include "velmora/system_types/outcome.h"

namespace velmora::platform {

// Inserts `count` records of `size` bytes each into the system's input stream, shaped like
// Win32 SendInput. Gives the number of records inserted; 0 when none was (a wrong size, no
// display).
std::uint32_t send_input(std::uint32_t count, const system_types::Input* inputs, int size);

// Connects to the system's input stream ahead of the first event. Succeeds when events can be
// delivered, else fails with what is missing (no X display, no XTEST).
system_types::Outcome open_key_input();

// Keeps the keyboard's focus at `input_focus` (FocusedWindow::input_focus) until
// let_input_focus_move(), so that the key events sent meanwhile reach that window and no
// other. X11: grabs the server on the key events' connection once it has seen the focus there,
// which no other client is served during; false, with nothing kept, when another window has the
// focus by then or the display cannot be reached. Windows: true, with nothing kept.
bool hold_input_focus_at(std::uint64_t input_focus);
// Gives up what hold_input_focus_at kept; nothing when it kept nothing.
void let_input_focus_move();

// Readies the input stream for an event due shortly: on Linux a round trip to the X server,
// which, idle for some seconds, would stamp its next event late; nothing on Windows.
void wake_key_input();

// Releases at the system every key that this process holds down there and waits until the
// system has taken the releases. Every path that ends the process calls it first.
void release_keys_at_system();

// Makes Ctrl+C, SIGTERM and a closed terminal release the keys held at the system before the
// process ends, and ignores SIGPIPE. Call it first thing in main; nothing to do on Windows.
void release_keys_on_termination();

}  // namespace velmora::platform
