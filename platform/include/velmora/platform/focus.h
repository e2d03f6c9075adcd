// The window that key events reach, and a watch that hears when the focus moves, so that a
// play can keep its keys to the game's window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "velmora/system_types/outcome.h"

namespace velmora::platform {

// The top-level window that the keyboard's events reach at a moment, and who made it.
struct FocusedWindow {
    // The system's name of the top-level window (an X window id, an HWND's value); 0 when no
    // window gets the keys.
    std::uint64_t window = 0;
    // The id of the process that owns the window; 0 when the window does not say (X11 without
    // _NET_WM_PID).
    std::uint64_t process = 0;
    // X11: the client of the display that made the window (its resource id base); 0 on
    // Windows.
    std::uint64_t client = 0;
    // The window that has the focus itself, as the system names it (X11: GetInputFocus's
    // answer, which may lie below `window`; Windows: the foreground window), for
    // hold_input_focus_at (key_input.h).
    std::uint64_t input_focus = 0;
};

// True when `a` and `b` are windows of one program: the same window, two windows of one
// process, or two windows that one X client made. No window is of any program.
bool same_program(const FocusedWindow& a, const FocusedWindow& b);

// Called on the watch's own thread soon after the focus may have moved; it may also be called
// when nothing moved, so it asks focused_window() rather than being told.
using FocusChangeCallback = std::function<void()>;

// A connection of its own to the system's window focus, with a thread that waits for the
// system's news of a move (X11: FocusIn and FocusOut of the top-level windows, the root's
// _NET_ACTIVE_WINDOW and its windows' changes; Windows: EVENT_SYSTEM_FOREGROUND). Destroying it
// stops that thread and joins it; no callback runs after that.
class FocusWatch {
public:
    // Connects and starts the watch; fails saying what could not be reached (no X display,
    // no event hook).
    static system_types::Result<std::unique_ptr<FocusWatch>> open(FocusChangeCallback on_change);

    ~FocusWatch();
    FocusWatch(const FocusWatch&) = delete;
    FocusWatch& operator=(const FocusWatch&) = delete;

    // The window that has the focus now, asked of the system at the call (X11: one round trip
    // while the focus stays in one window; a few more after it moves). Any thread may call it.
    system_types::Result<FocusedWindow> focused_window();

    struct Impl;
    explicit FocusWatch(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform
