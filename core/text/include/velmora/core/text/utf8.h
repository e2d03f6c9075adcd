// Strict UTF-8, as the answers typed on the console and the settings file must be: no
// overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The byte offset of the first byte that does not begin a well-formed character, or nothing
// when the whole text is UTF-8.
std::optional<std::size_t> first_invalid_utf8_byte(std::string_view text);

// The text's code points; nothing when it is not well-formed UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

}  // namespace velmora
