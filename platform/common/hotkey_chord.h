// A hotkey chord's keys and the facility's failures, worded alike on every platform.
#pragma once

#include <algorithm>
#include <string>

#include "velmora/key_chord/key_chord.h"
#include "velmora/platform/global_hotkey.h"
#include "velmora/system_types/outcome.h"

namespace velmora::platform::detail {

// The modifiers and key of `chord`, or a failure that says what is wrong with it (see
// key_chord::read_chord_names).
system_types::Result<key_chord::ChordKeys> parse_chord(const HotkeyChord& chord);

// The failures of registering and giving up a chord. `chord_text` is as key_chord::chord_text()
// gives it; `reason` is the system's.
HotkeyOutcome taken_by_another_program(const std::string& chord_text, const std::string& reason);
HotkeyOutcome refused_by_the_system(const std::string& chord_text, const std::string& reason);
HotkeyOutcome not_registered_here(const std::string& chord_text);

// Where `chord` stands in `registrations` (items with a member `chord`), or their end().
template <typename Registrations>
auto registration_of(Registrations& registrations, const HotkeyChord& chord) {
    return std::find_if(registrations.begin(), registrations.end(),
                        [&](const auto& held) { return held.chord == chord; });
}

}  // namespace velmora::platform::detail
