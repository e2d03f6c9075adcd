// Which values each setting allows, for the dialogue and the settings file alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/core/settings/settings.h"

namespace velmora {

// The table entry of setting `key`, or null when the table has none.
const ConfigureAttr* find_configure_attr(std::string_view key);

// True when `value` may stand in the record under `attr` (int and option mode): an option
// number from 0 to the count of options minus 1, or a number in the entry's range, for
// lowest_pitch_name a base octave that the note mapping can place.
bool configure_value_allowed(const ConfigureAttr& attr, std::int64_t value);

// True when `list` may stand in the record under `attr` (list mode): not empty, and every
// item in the entry's range.
bool configure_list_allowed(const ConfigureAttr& attr, const std::vector<std::int64_t>& list);

// True when `text` may stand in the record under `attr`: in text mode a key chord as
// chord_key_names reads it, in modifiers mode modifiers alone such as "ctrl+alt".
bool configure_text_allowed(const ConfigureAttr& attr, std::string_view text);

// What the value of `attr` may be, in words, e.g. "0 到 2 之间的整数".
std::string allowed_values_text(const ConfigureAttr& attr);

// The printout's text for an allowed value: the number in decimal, the option's text, the
// list's numbers joined by "、", or the text itself.
std::string configure_value_text(const ConfigureAttr& attr, std::int32_t value);
std::string configure_value_text(const ConfigureAttr& attr, const ConfigureValue& value);

// The key names of a chord written as in a settings file, such as "ctrl+shift+p" (see
// key_chord::read_chord_text), as the hotkey facility takes them: {"control", "shift", "p"};
// nothing when `text` is no such chord.
std::optional<std::vector<std::string>> chord_key_names(std::string_view text);

// The ten chords of the tune hotkeys for `modifiers` as tune_hotkeys writes them ("ctrl+alt"),
// the first tune's first: the modifiers with "1", …, "9", then "0", as the hotkey facility
// takes them; nothing when `modifiers` is no set of modifiers.
std::optional<std::vector<std::vector<std::string>>> tune_hotkey_chords(std::string_view modifiers);

}  // namespace velmora
