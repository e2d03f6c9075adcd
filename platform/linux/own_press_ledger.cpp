#include "own_press_ledger.h"

#include <deque>
#include <map>
#include <mutex>

namespace velmora::platform::x11 {
namespace {

struct OwnPresses {
    std::mutex mutex;
    std::map<std::uint8_t, std::deque<std::chrono::steady_clock::time_point>> sent;

    // Drops the notes of `keycode` that have lapsed; the oldest come first.
    std::deque<std::chrono::steady_clock::time_point>& of_locked(std::uint8_t keycode) {
        auto& notes = sent[keycode];
        auto lapsed_before = std::chrono::steady_clock::now() - own_press_lapse;
        while (!notes.empty() && notes.front() < lapsed_before) {
            notes.pop_front();
        }
        return notes;
    }
};

OwnPresses& own_presses() {
    // Never destroyed: presses may be sent from exit handlers.
    static OwnPresses* const presses = new OwnPresses();
    return *presses;
}

}  // namespace

void note_own_press(std::uint8_t keycode) {
    OwnPresses& presses = own_presses();
    std::lock_guard lock(presses.mutex);
    presses.of_locked(keycode).push_back(std::chrono::steady_clock::now());
}

void withdraw_own_press(std::uint8_t keycode) {
    OwnPresses& presses = own_presses();
    std::lock_guard lock(presses.mutex);
    auto& notes = presses.of_locked(keycode);
    if (!notes.empty()) {
        notes.pop_back();
    }
}

bool take_own_press(std::uint8_t keycode) {
    OwnPresses& presses = own_presses();
    std::lock_guard lock(presses.mutex);
    auto& notes = presses.of_locked(keycode);
    if (notes.empty()) {
        return false;
    }
    notes.pop_front();
    return true;
}

}  // namespace velmora::platform::x11
