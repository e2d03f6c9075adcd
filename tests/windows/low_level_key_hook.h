// A low-level keyboard hook (WH_KEYBOARD_LL) that records every key event the system takes
// from any process of the session, as a game would receive it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace velmora::testing {

struct HookedKey {
    std::uint16_t scan_code;
    bool down;
    bool injected;  // inserted by SendInput rather than typed
    // When the hook saw it, in seconds of the steady clock; not compared.
    double seconds = 0;

    bool operator==(const HookedKey& other) const {
        return scan_code == other.scan_code && down == other.down && injected == other.injected;
    }
};

std::ostream& operator<<(std::ostream& out, const HookedKey& key);

// Installs the hook on a thread of its own, which pumps the messages that deliver the hook's
// calls; the constructor returns once the hook is in place.
class LowLevelKeyHook {
public:
    LowLevelKeyHook();
    ~LowLevelKeyHook();
    LowLevelKeyHook(const LowLevelKeyHook&) = delete;
    LowLevelKeyHook& operator=(const LowLevelKeyHook&) = delete;

    // True when the system accepted the hook.
    bool installed() const { return installed_; }

    // Waits until `count` events have arrived or `limit` has passed; gives the events so far.
    std::vector<HookedKey> wait_for(std::size_t count, std::chrono::milliseconds limit);

    std::vector<HookedKey> keys() const;

    // Called by the hook procedure on the hook's thread for each event.
    void record(const HookedKey& key);

private:
    void serve();

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<HookedKey> keys_;
    bool ready_ = false;
    bool installed_ = false;
    unsigned long thread_id_ = 0;
    std::thread thread_;
};

}  // namespace velmora::testing
