// A key sink for tests: records every key event that the core sends, with its time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

namespace velmora::testing {

struct KeyEvent {
    std::uint16_t scan_code;
    bool down;

    bool operator==(const KeyEvent& other) const {
        return scan_code == other.scan_code && down == other.down;
    }
};

std::ostream& operator<<(std::ostream& out, const KeyEvent& event);

struct TimedKeyEvent {
    std::chrono::steady_clock::time_point at;
    KeyEvent event;
};

// Installs itself as the key sink for its lifetime; every event must be one keyboard record
// of the full record size, sent alone, or the sink counts it as malformed.
class RecordingKeySink {
public:
    RecordingKeySink();
    ~RecordingKeySink();
    RecordingKeySink(const RecordingKeySink&) = delete;
    RecordingKeySink& operator=(const RecordingKeySink&) = delete;

    std::vector<KeyEvent> events() const;
    std::vector<TimedKeyEvent> timed_events() const;
    // The events once there are at least `count`, or all there are when `timeout` ends first.
    std::vector<KeyEvent> wait_for_events(std::size_t count,
                                          std::chrono::steady_clock::duration timeout) const;
    std::vector<TimedKeyEvent> wait_for_timed_events(
        std::size_t count, std::chrono::steady_clock::duration timeout) const;
    int malformed_calls() const;
    void clear();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<TimedKeyEvent> events_;
    int malformed_calls_ = 0;
};

}  // namespace velmora::testing
