// A small process that outlives ours by a moment and lets go, at the X server, of the keys our
// process still held there when it ended, however it ended: SIGKILL, abort() and a crash
// included, which no handler of ours can catch.
//
// The watcher is forked when the key layer connects, with an X connection of its own opened
// beforehand, and from then on makes system calls only: a fork of a process with threads may
// do nothing else (no allocation, no lock, no XCB). Our process tells it through a socket
// which key it presses (before the press) and which it has let go (after the server took
// the release). When the socket closes, because our process has ended and the kernel closed
// its end, the watcher sends a release for each key still reported down, waits for the
// server's reply to a request sent after them (2 s at most), and exits. It releases only keys
// that our process pressed, so a key that the user holds on the keyboard stays down.
#pragma once

#include <cstdint>
#include <memory>

namespace velmora::platform::x11 {

class KeyReleaseWatcher {
public:
    // Starts a watcher on the display that DISPLAY names. Gives nothing when it cannot (no
    // display, no XTEST, no process could be made); the keys then have no watcher.
    static std::unique_ptr<KeyReleaseWatcher> start();

    // Closes our end of the socket: the watcher releases what is still reported down and
    // exits.
    ~KeyReleaseWatcher();
    KeyReleaseWatcher(const KeyReleaseWatcher&) = delete;
    KeyReleaseWatcher& operator=(const KeyReleaseWatcher&) = delete;

    // Tells the watcher that X keycode `keycode` is about to go down (`down`) or has been
    // released at the server. Gives false when the watcher has gone.
    bool report(std::uint8_t keycode, bool down);

    // True once a report has failed: the watcher has gone and a new one is needed.
    bool lost() const { return lost_; }

private:
    explicit KeyReleaseWatcher(int socket) : socket_(socket) {}

    int socket_;
    bool lost_ = false;
};

}  // namespace velmora::platform::x11
