// What the system-wide hotkey is on every system: the chords registered, a thread of the
// facility's own on which every registration and every callback runs, and the way it ends.
// A back end (X11, Win32) derives from it and brings its grab, its give-up and its event wait.
//
// Calls from other threads are handed to the facility's thread as tasks and wait for their
// result. Should its event wait end early (the system's wait failed), every task still queued
// or queued later fails as unavailable instead of waiting for ever.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hotkey_chord.h"
#include "velmora/platform/global_hotkey.h"
#include "velmora/system_types/outcome.h"

namespace velmora::platform::detail {

class HotkeyService {
public:
    // The back end's destructor calls stop() first: the thread must be gone by now.
    virtual ~HotkeyService() = default;
    HotkeyService(const HotkeyService&) = delete;
    HotkeyService& operator=(const HotkeyService&) = delete;

    // What GlobalHotkey's calls of the same names do.
    HotkeyOutcome register_chord(const HotkeyChord& chord, HotkeyCallback callback);
    HotkeyOutcome unregister_chord(const HotkeyChord& chord);

protected:
    HotkeyService() = default;

    // Starts the facility's thread, which runs begin() and then serves. Once only.
    void start();
    // In place of start(): the system's hotkey service cannot be reached, for `reason`, and
    // every call fails saying so.
    void start_unavailable(std::string reason);
    // Gives up every chord still registered (nobody is left to tell of one that the system
    // would not give up) and ends the thread. The back end's destructor calls it while its
    // own parts are still there.
    void stop();

    // For the back end's event wait, on the facility's thread: calls back the chord
    // registered under `id`, if it still is. The callback may register and unregister chords,
    // its own included.
    void call_back(int id);

private:
    // The back end's parts, on the facility's thread but for wake().
    //
    // Prepares the thread before anything is handed to it.
    virtual void begin() {}
    // Takes the chord of `keys`, named `text` in what the user reads, under `id`; fails with
    // the kind of failure and the system's reason.
    virtual HotkeyOutcome grab(int id, const key_chord::ChordKeys& keys,
                               const std::string& text) = 0;
    // Gives up what grab() took under `id`: empty when given up, else the system's reason.
    virtual std::string let_go(int id) = 0;
    // Waits until an event comes or wake() is called, and handles the events that came. Fails
    // with the reason when it can wait no more: that ends the thread.
    virtual system_types::Outcome wait_for_events() = 0;
    // On any thread: makes a wait_for_events() under way, or the next, return soon. Fails with
    // the system's reason when the thread could not be told.
    virtual system_types::Outcome wake() = 0;

    struct Registration {
        HotkeyChord chord;
        std::string text;
        int id = 0;
        HotkeyCallback callback;
    };
    struct Task {
        std::function<HotkeyOutcome()> work;
        std::promise<HotkeyOutcome> result;
    };

    // Runs `work` on the facility's thread and gives its result.
    HotkeyOutcome on_own_thread(std::function<HotkeyOutcome()> work);
    void serve();
    HotkeyOutcome take(const HotkeyChord& chord, HotkeyCallback callback);
    HotkeyOutcome give_up(const HotkeyChord& chord);

    std::thread thread_;
    std::string not_started_;  // why start() was never called; set before any call

    std::mutex mutex_;  // guards this group
    std::deque<std::unique_ptr<Task>> tasks_;
    bool stopping_ = false;
    std::string ended_;  // why the thread has stopped serving; empty while it serves

    // Touched only on the facility's thread.
    std::vector<Registration> registrations_;
    int next_id_ = 1;
};

// The back end of this system, started.
std::unique_ptr<HotkeyService> system_hotkey_service();

}  // namespace velmora::platform::detail
