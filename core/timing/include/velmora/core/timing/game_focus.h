// What a play asks of the system's window focus, handed in by the program's main: whether its
// keys would reach the game now.
#pragma once

#include <functional>
#include <memory>

#include "velmora/system_types/outcome.h"

namespace velmora {

// One play's watch on the focus, from the window that had it when the watch began.
class GameFocus {
public:
    virtual ~GameFocus() = default;
    // True when the game has the focus, asked of the system at the call. The game is the first
    // window of another program than the one focused when the watch began; a window of the
    // game's program counts as the game. False when the system cannot be asked.
    virtual bool game_has_focus() = 0;
    // As game_has_focus, and when true the system keeps the focus in the game until
    // let_focus_move(), so that the key events sent meanwhile reach the game and no other
    // window.
    virtual bool hold_focus_on_game() = 0;
    // Gives up what hold_focus_on_game kept; nothing when it kept nothing. Any thread.
    virtual void let_focus_move() = 0;
};

class WindowFocus {
public:
    virtual ~WindowFocus() = default;
    // Notes the window focused now and watches the focus from there: `on_move` is called on a
    // thread of the watch's own soon after the focus may have moved, and never once the watch
    // given has gone. Fails with what could not be reached.
    virtual system_types::Result<std::unique_ptr<GameFocus>> watch_for_game(
        std::function<void()> on_move) = 0;
};

// Hands `focus` to the core for the rest of the process; null takes it back. Hand it in before
// any play.
void set_window_focus(WindowFocus* focus);

// Asks the window focus handed in for a watch (see WindowFocus); fails when none was handed in.
system_types::Result<std::unique_ptr<GameFocus>> watch_for_game(std::function<void()> on_move);

}  // namespace velmora
