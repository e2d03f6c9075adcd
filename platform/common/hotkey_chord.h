// The key names of a hotkey chord, checked and sorted into modifiers and the one key.
#pragma once

#include <string>

#include "velmora/platform/global_hotkey.h"
#include "velmora/platform/outcome.h"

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
Result<ParsedChord> parse_chord(const HotkeyChord& chord);

// The chord's names joined by "+", as the callback and the descriptions show it.
std::string chord_text(const HotkeyChord& chord);

// For a key of ParsedChord: 1..12 for "f1".."f12", 0 for any other key.
int function_key_number(const std::string& key);

}  // namespace velmora::platform::detail
