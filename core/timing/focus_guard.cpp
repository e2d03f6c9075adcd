#include "velmora/core/timing/focus_guard.h"

#include <stdexcept>
#include <utility>

namespace velmora {

FocusGuard::FocusGuard(StopRequest& waits, std::function<void()> on_move)
    : waits_(waits), on_move_(std::move(on_move)) {
    system_types::Result<std::unique_ptr<GameFocus>> watch = watch_for_game([this] {
        {
            // A move heard while the watch is still being handed over is asked about below;
            // one heard as the guard goes is of no play any more.
            std::lock_guard lock(asking_);
            if (!watching_) {
                return;
            }
            ask_locked();
        }
        waits_.wake();
        if (on_move_) {
            on_move_();
        }
    });
    if (!watch.ok()) {
        throw std::runtime_error(watch.reason());
    }
    std::lock_guard lock(asking_);
    focus_ = std::move(*watch);
    watching_ = true;
    ask_locked();
}

FocusGuard::~FocusGuard() {
    // First, and without a lock: the watch may be waiting for the system under asking_.
    let_focus_move();
    {
        std::lock_guard lock(asking_);
        watching_ = false;
    }
    // Joins the watch's thread, which may still be waking the waits for a move.
    focus_.reset();
}

bool FocusGuard::game_in_front() {
    std::lock_guard lock(asking_);
    return ask_locked();
}

bool FocusGuard::hold_game_in_front() {
    std::lock_guard lock(asking_);
    return ask_locked(true);
}

void FocusGuard::let_focus_move() {
    focus_->let_focus_move();
}

bool FocusGuard::ask_locked(bool hold) {
    const bool in_front = hold ? focus_->hold_focus_on_game() : focus_->game_has_focus();
    seen_in_front_.store(in_front);
    return in_front;
}

}  // namespace velmora
