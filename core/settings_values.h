// Which values each setting allows, for the dialogue and the settings file alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings.h"

namespace velmora {

// The table entry of setting `key`, or null when the table has none.
const ConfigureAttr* find_configure_attr(std::string_view key);

// True when `value` may stand in the record under `attr`: an option number from 0 to the count
// of options minus 1, or for lowest_pitch_name a base octave that the note mapping can place.
bool configure_value_allowed(const ConfigureAttr& attr, std::int64_t value);

// What configure_value_allowed accepts for `attr`, in words, e.g. "0 到 2 之间的整数".
std::string allowed_values_text(const ConfigureAttr& attr);

// The printout's text for an allowed `value`: the number in decimal, or the option's text.
std::string configure_value_text(const ConfigureAttr& attr, std::int32_t value);

}  // namespace velmora
