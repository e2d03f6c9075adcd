// A key output for tests: records every key event that the core sends, with its time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

#include "velmora/core/play/key_output.h"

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

// Hands itself to the core as its key output for its lifetime, and the output before it back
// at its end; every event must be one keyboard record of the full record size, sent alone, or
// the sink counts it as malformed.
class RecordingKeySink final : public KeyOutput {
public:
    RecordingKeySink();
    ~RecordingKeySink() override;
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

    system_types::Outcome open() override { return {}; }
    std::uint32_t send(std::uint32_t count, const system_types::Input* inputs, int size) override;

private:
    KeyOutput* output_before_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<TimedKeyEvent> events_;
    int malformed_calls_ = 0;
};

// A key output that hands every call to `send`, and every wake to `on_wake` when given, for a
// test that acts as key events arrive; it hands itself to the core for its lifetime, and the
// output before it back at its end.
class FunctionKeyOutput final : public KeyOutput {
public:
    using Send = std::function<std::uint32_t(std::uint32_t count, const system_types::Input* inputs,
                                             int size)>;

    explicit FunctionKeyOutput(Send send, std::function<void()> on_wake = {})
        : send_(std::move(send)),
          on_wake_(std::move(on_wake)),
          output_before_(set_key_output(this)) {}
    ~FunctionKeyOutput() override { set_key_output(output_before_); }
    FunctionKeyOutput(const FunctionKeyOutput&) = delete;
    FunctionKeyOutput& operator=(const FunctionKeyOutput&) = delete;

    system_types::Outcome open() override { return {}; }
    std::uint32_t send(std::uint32_t count, const system_types::Input* inputs, int size) override {
        return send_(count, inputs, size);
    }
    void wake() override {
        if (on_wake_) {
            on_wake_();
        }
    }

private:
    Send send_;
    std::function<void()> on_wake_;
    KeyOutput* output_before_;
};

}  // namespace velmora::testing
