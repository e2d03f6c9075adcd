// The system's window focus as a test sets it, handed to the core for the test's life: the
// game in front or not, each change told to the play's watch as a move.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "velmora/core/timing/game_focus.h"

namespace velmora::testing {

class SetFocus final : public WindowFocus {
public:
    SetFocus() { set_window_focus(this); }
    ~SetFocus() override { set_window_focus(nullptr); }
    SetFocus(const SetFocus&) = delete;
    SetFocus& operator=(const SetFocus&) = delete;

    system_types::Result<std::unique_ptr<GameFocus>> watch_for_game(
        std::function<void()> on_move) override {
        {
            std::lock_guard lock(mutex_);
            on_move_ = std::move(on_move);
        }
        watched_.notify_all();
        return std::unique_ptr<GameFocus>(new Watch(*this));
    }
    // Waits until a play has begun to watch.
    void wait_until_watched() {
        std::unique_lock lock(mutex_);
        watched_.wait(lock, [this] { return static_cast<bool>(on_move_); });
    }
    bool game_in_front() const { return in_front_.load(); }

    // Tells the watch, while there is one.
    void set_game_in_front(bool in_front) {
        in_front_.store(in_front);
        std::lock_guard lock(mutex_);
        if (on_move_) {
            on_move_();
        }
    }

private:
    struct Watch final : GameFocus {
        explicit Watch(SetFocus& focus) : focus_(focus) {}
        ~Watch() override {
            std::lock_guard lock(focus_.mutex_);
            focus_.on_move_ = nullptr;
        }
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        bool game_has_focus() override { return focus_.game_in_front(); }
        bool hold_focus_on_game() override { return focus_.game_in_front(); }
        void let_focus_move() override {}
        SetFocus& focus_;
    };

    std::atomic<bool> in_front_{false};
    std::mutex mutex_;
    std::condition_variable watched_;
    std::function<void()> on_move_;
};

}  // namespace velmora::testing
