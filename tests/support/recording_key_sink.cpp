/*
 * Stands in for the core's key output while it lives, checks that each send carries one scan-code
 * keyboard record, and keeps each accepted one with its arrival time. One mutex guards the events
 * and the malformed count. Readers take copies under it, and the wait methods sleep on a condition
 * variable that each accepted send wakes.
 */
#include "recording_key_sink.h"

namespace velmora::testing {

std::ostream& operator<<(std::ostream& out, const KeyEvent& event) {
    // Switches the stream back to decimal after the scan code so later output is not left in hex;
    // scan code 0x2c pressed prints "0x2c down".
    return out << "0x" << std::hex << event.scan_code << std::dec << (event.down ? " down" : " up");
}

// set_key_output returns the output it replaces, which the destructor puts back.
RecordingKeySink::RecordingKeySink() : output_before_(set_key_output(this)) {}

RecordingKeySink::~RecordingKeySink() {
    set_key_output(output_before_);
}

std::uint32_t RecordingKeySink::send(std::uint32_t count, const system_types::Input* inputs,
                                     int size) {
    // The time is read before the lock, so a send that waits behind a reader still records the
    // moment it arrived.
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    const system_types::KeyBdInput& ki = inputs[0].ii.ki;
    constexpr std::uint32_t press = system_types::KEYEVENTF_SCANCODE;
    constexpr std::uint32_t release =
        system_types::KEYEVENTF_SCANCODE | system_types::KEYEVENTF_KEYUP;
    // Only the two exact flag sets pass, so a scan-code event with any extra flag counts as
    // malformed; 0 tells the caller that nothing was sent.
    if (count != 1 || size != static_cast<int>(sizeof(system_types::Input)) ||
        inputs[0].type != system_types::INPUT_KEYBOARD || ki.wVk != 0 || ki.time != 0 ||
        ki.dwExtraInfo == nullptr || (ki.dwFlags != press && ki.dwFlags != release)) {
        ++malformed_calls_;
        return 0U;
    }
    // The event is down exactly when the flags equal the press set.
    events_.push_back({now, {ki.wScan, ki.dwFlags == press}});
    recorded_.notify_all();
    return 1U;
}

namespace {

std::vector<KeyEvent> without_times(const std::vector<TimedKeyEvent>& events) {
    std::vector<KeyEvent> plain;
    for (const TimedKeyEvent& timed : events) {
        plain.push_back(timed.event);
    }
    return plain;
}

}  // namespace

std::vector<KeyEvent> RecordingKeySink::events() const {
    return without_times(timed_events());
}

std::vector<TimedKeyEvent> RecordingKeySink::timed_events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<KeyEvent> RecordingKeySink::wait_for_events(
    std::size_t count, std::chrono::steady_clock::duration timeout) const {
    return without_times(wait_for_timed_events(count, timeout));
}

std::vector<TimedKeyEvent> RecordingKeySink::wait_for_timed_events(
    std::size_t count, std::chrono::steady_clock::duration timeout) const {
    std::unique_lock lock(mutex_);
    // With `count` 0 the predicate holds at once; on timeout whatever has arrived is returned.
    recorded_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
    return events_;
}

int RecordingKeySink::malformed_calls() const {
    std::lock_guard lock(mutex_);
    return malformed_calls_;
}

void RecordingKeySink::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    malformed_calls_ = 0;
}

}  // namespace velmora::testing
