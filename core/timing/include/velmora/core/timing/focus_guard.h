// A play's guard that its keys reach only the game: the focus asked of the system right before
// a moment's key-downs, and every move of the focus waking the play's waits.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "velmora/core/timing/game_focus.h"
#include "velmora/core/timing/stop_request.h"

namespace velmora {

class FocusGuard {
public:
    // Watches the focus from the window focused now (game_focus.h); at each move `waits` is
    // woken and `on_move` called, on the watch's thread. Throws when the focus cannot be
    // watched (std::runtime_error, what() in Chinese).
    FocusGuard(StopRequest& waits, std::function<void()> on_move = {});
    ~FocusGuard();
    FocusGuard(const FocusGuard&) = delete;
    FocusGuard& operator=(const FocusGuard&) = delete;

    // Whether the game had the focus when it was last asked, by the watch or by
    // game_in_front(); cheap, for a wait's condition.
    bool game_seen_in_front() const { return seen_in_front_.load(); }
    // Whether the game has the focus now, asked of the system at the call.
    bool game_in_front();
    // The same, and when true the focus stays in the game until let_focus_move(): call it
    // right before a moment's key-downs, and let_focus_move() once they are out.
    bool hold_game_in_front();
    // Gives up what hold_game_in_front kept; nothing when it kept nothing. It takes no lock
    // that a question to the system holds.
    void let_focus_move();

private:
    // Asks the system (holding the focus in the game when `hold`) and keeps the answer;
    // under asking_.
    bool ask_locked(bool hold = false);

    StopRequest& waits_;
    const std::function<void()> on_move_;
    // One question at a time, so that the answer kept is the latest one asked.
    std::mutex asking_;
    std::atomic<bool> seen_in_front_{false};
    bool watching_ = false;  // under asking_
    // Last, so that it goes first: no move is heard once the rest is gone.
    std::unique_ptr<GameFocus> focus_;
};

}  // namespace velmora
