// A small process that outlives ours by a moment and lets go, at the X server, of the keys our
// process still held there when it ended, however it ended: SIGKILL, abort() and a crash
// included, which no handler of ours can catch.
//
// The watcher is forked when the key layer connects, with an X connection of its own opened
// beforehand, and from then on makes system calls only: a fork of a process with threads may
// do nothing else (no allocation, no lock, no XCB). Our process marks in a page of memory
// shared with it which key it presses (before the press) and which it has let go (after the
// release is in the server's socket): a store, with no system call and no wake-up of the
// watcher, so that the keys of a chord are not held apart by it. The watcher sleeps on a
// socket that only tells it the end: when the socket closes, because our process has ended
// and the kernel closed its end, the watcher sends a release for each key still marked down,
// waits for the server's reply to a request sent after them (2 s at most), and exits. It
// releases only keys that our process pressed, so a key that the user holds on the keyboard
// stays down.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora::platform::x11 {

class KeyReleaseWatcher {
public:
    // Starts a watcher on the display that DISPLAY names. Gives nothing when it cannot (no
    // display, no XTEST, no process could be made); the keys then have no watcher.
    static std::unique_ptr<KeyReleaseWatcher> start();

    // Closes our end of the socket: the watcher releases what is still marked down and
    // exits.
    ~KeyReleaseWatcher();
    KeyReleaseWatcher(const KeyReleaseWatcher&) = delete;
    KeyReleaseWatcher& operator=(const KeyReleaseWatcher&) = delete;

    // Tells the watcher that X keycode `keycode` is about to go down (`down`) or has been
    // released at the server.
    void report(std::uint8_t keycode, bool down);

    // True once the watcher has gone (its end of the socket is closed): a new one is needed.
    bool lost() const;

private:
    KeyReleaseWatcher(int socket, unsigned char* keys_down)
        : socket_(socket), keys_down_(keys_down) {}

    int socket_;
    // 256 bytes shared with the watcher, 1 for a key marked down.
    unsigned char* keys_down_;
};

}  // namespace velmora::platform::x11
