// A key chord that reaches this process whichever window has the focus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "velmora/system_types/outcome.h"

namespace velmora::platform {

// Key names of a chord, modifiers first: {"control", "shift", "g"}. Modifiers are "control",
// "shift", "alt" and "super"; the one other key is a letter, a digit or "f1".."f12".
using HotkeyChord = std::vector<std::string>;

enum class HotkeyFailure {
    none,
    invalid_chord,      // not a chord of known key names, or no key of this keyboard has it
    conflict,           // another registration, of this or another program, holds it
    unregister_failed,  // not registered here, or the system refused to give it up
    unavailable,        // the system's hotkey service could not be reached at all, or the
                        // facility's thread has stopped waiting for it
};

// The end of a hotkey call: an Outcome with the kind of failure beside its reason, since the
// window tells a conflict from other failures.
class [[nodiscard]] HotkeyOutcome : public system_types::Outcome {
public:
    HotkeyOutcome() = default;
    HotkeyOutcome(HotkeyFailure kind, std::string reason)
        : system_types::Outcome(system_types::Failure{std::move(reason)}), kind_(kind) {}

    // HotkeyFailure::none on success.
    HotkeyFailure kind() const { return kind_; }

private:
    HotkeyFailure kind_ = HotkeyFailure::none;
};

// Called once per press of a registered chord, on the facility's own thread, with the chord's
// names joined by "+".
using HotkeyCallback = std::function<void(const std::string& event)>;

// One connection to the system's hotkey service with a thread of its own that waits for the
// presses. Destroying it gives up every chord still registered and joins that thread.
class GlobalHotkey {
public:
    GlobalHotkey();
    ~GlobalHotkey();
    GlobalHotkey(const GlobalHotkey&) = delete;
    GlobalHotkey& operator=(const GlobalHotkey&) = delete;

    // Takes `chord` system-wide; from then on each press calls `callback`. Returns when the
    // system has granted or refused it.
    HotkeyOutcome register_chord(const HotkeyChord& chord, HotkeyCallback callback);

    // Gives up `chord`; after it returns its callback is not called again.
    HotkeyOutcome unregister_chord(const HotkeyChord& chord);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::platform
