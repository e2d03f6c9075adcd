// Numbers as users type them at the two prompts, in any script's decimal digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The file menu's answer: Unicode white space around it is ignored, a '+' or '-' may stand
// right before the digits, each digit is any Unicode decimal digit (Nd). Nothing when the
// answer is not such a number or does not fit in 64 bits.
std::optional<std::int64_t> parse_menu_number(std::string_view utf8);

// The settings dialogue's answer: one or more Unicode decimal digits and nothing else. Nothing
// when it is not, or when the value does not fit in 32 bits.
std::optional<std::int32_t> parse_setting_number(std::string_view utf8);

}  // namespace velmora
