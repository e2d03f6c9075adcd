// The key names of a hotkey chord, checked and sorted into modifiers and the one key.
#pragma once

#include <algorithm>
#include <string>

#include "velmora/platform/global_hotkey.h"
#include "velmora/system_types/outcome.h"

namespace velmora::platform::detail {

struct ParsedChord {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    // The one key that is not a modifier, in lower case: "g", "7", "f5".
    std::string key;
};

// The modifiers and key of `chord`, or a failure that says what is wrong with it. Names are
// taken in any case and order; each modifier at most once, exactly one other key.
system_types::Result<ParsedChord> parse_chord(const HotkeyChord& chord);

// The chord's names joined by "+", as the callback and the descriptions show it.
std::string chord_text(const HotkeyChord& chord);

// The failures of registering and giving up a chord, worded alike on every platform.
// `chord_text` is as chord_text() gives it; `reason` is the system's.
HotkeyOutcome taken_by_another_program(const std::string& chord_text, const std::string& reason);
HotkeyOutcome refused_by_the_system(const std::string& chord_text, const std::string& reason);
HotkeyOutcome not_registered_here(const std::string& chord_text);

// Where `chord` stands in `registrations` (items with a member `chord`), or their end().
template <typename Registrations>
auto registration_of(Registrations& registrations, const HotkeyChord& chord) {
    return std::find_if(registrations.begin(), registrations.end(),
                        [&](const auto& held) { return held.chord == chord; });
}

// For a key of ParsedChord: 1..12 for "f1".."f12", 0 for any other key.
int function_key_number(const std::string& key);

}  // namespace velmora::platform::detail
