// Key events through XTEST, with the two things an X server does to a key held that way
// taken care of: it auto-repeats it, and it keeps it down after our process has ended.
//
// The game's instrument strikes on every key-down it sees, so one press of the player must be
// one key-down at the focused window. A key that is still down at the server shortly before
// the server's repeat delay is released there by a guard thread, which runs ahead of ordinary
// work where the system allows, as the striking thread does; the player still counts it as
// held, and its own later release then sends nothing. Pressing a key that is still down at the
// server releases it there first, since the server drops a press of a key that is down.
//
// Each event is written to the server at once and not waited for, so the keys of a chord
// reach it a system call apart; the one round trip comes before the connection is closed,
// and proves that every event sent before has been taken.
//
// Every key down at the server is also marked for a watcher process (key_release_watcher.h),
// which releases it should our process end without doing so itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "key_release_watcher.h"
#include "velmora/system_types/outcome.h"
#include "xcb_keyboard.h"

namespace velmora::platform::x11 {

class XtestKeyLayer {
public:
    // The process's one layer. It lives until the process ends; the first call registers the
    // exit handler that releases its keys.
    static XtestKeyLayer& instance();

    // Connects to the display if not connected and reads the repeat delay afresh. Succeeds
    // when key events can be sent, else fails with what is missing.
    system_types::Outcome open();

    // Presses or releases X keycode `keycode` at the focused window, connecting first if
    // needed. Gives false when the event could not be delivered.
    bool send(std::uint8_t keycode, bool down);

    // Keeps the input focus at X window `focus` (the window that GetInputFocus names) until
    // let_focus_move(): grabs the server on the key events' connection once it has seen the
    // focus there. False, with nothing kept, when another window has it by then or the display
    // cannot be reached.
    bool hold_focus_at(std::uint32_t focus);
    // Gives up what hold_focus_at kept; nothing when it kept nothing.
    void let_focus_move();

    // Waits for one reply from the server, connecting first if needed: a server that has been
    // idle for some seconds stamps its next event late unless something wakes it shortly
    // before.
    void wake_server();

    // Releases every key that is down at the server and waits for the server to take it.
    void release_all();

    // release_all, then refuses every later event and ends the guard thread: for the paths
    // that end the process.
    void close_for_exit();

private:
    using Clock = std::chrono::steady_clock;

    XtestKeyLayer() = default;

    system_types::Outcome open_locked();
    bool send_locked(std::uint8_t keycode, bool down);
    void release_all_locked();
    bool press_at_server_locked(std::uint8_t keycode);
    bool release_at_server_locked(std::uint8_t keycode);
    void watch_keys_locked();
    void drop_connection_if_broken_locked();
    void guard_releases();

    std::mutex mutex_;
    std::condition_variable guard_wake_;
    std::unique_ptr<XcbKeyboard> keyboard_;
    // Started with each connection; none when none could be started.
    std::unique_ptr<KeyReleaseWatcher> watcher_;
    // Keys down at the server, with the time at which the guard releases each.
    std::map<std::uint8_t, Clock::time_point> release_due_;
    Clock::duration hold_{};
    bool closed_ = false;
    bool server_grabbed_ = false;
    std::thread guard_;
};

}  // namespace velmora::platform::x11
