/*
 * Parses numbers typed at the menu or written in the settings, as UTF-8 with the digits of any
 * decimal script in the Unicode tables. Text is first decoded strictly into code points. Each
 * digit is then found by the nearest zero below it in a sorted table, and the value is built with
 * an overflow check against the caller's limit. Menu numbers may be padded with Unicode white
 * space and carry one sign; setting numbers must be bare digits.
 */
#include "answers.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "unicode_tables.h"

namespace velmora {
namespace {

// Decodes UTF-8 strictly; nothing for malformed text (which can then be no number).
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3, 11110xxx gives 4; a continuation byte or a byte of 0xF8 and above gives 0.
        int length = byte < 0x80           ? 1
                     : (byte >> 5) == 0x6  ? 2
                     : (byte >> 4) == 0xE  ? 3
                     : (byte >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + length > text.size()) {
            return std::nullopt;
        }
        // Strips the length marker: for length 2, 0x7F >> 2 = 0x1F keeps the five payload bits of
        // 110xxxxx; for length 3, 0x0F keeps four.
        char32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates; for example, C0 80 decodes
        // to 0, which is below the 0x80 that two bytes require.
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(code);
        i += length;
    }
    return out;
}

std::optional<int> digit_value(char32_t c) {
    const char32_t* begin = unicode::decimal_digit_zeros;
    const char32_t* end = begin + unicode::decimal_digit_zero_count;
    // upper_bound gives the first zero above c, so the one before it is the last zero not above c;
    // c is a digit only within 9 of that zero, so zero z plus 3 gives 3 and z plus 10 gives
    // nothing.
    const char32_t* after = std::upper_bound(begin, end, c);
    if (after == begin || c - *(after - 1) > 9) {
        return std::nullopt;
    }
    return static_cast<int>(c - *(after - 1));
}

bool is_white_space(char32_t c) {
    for (std::size_t i = 0; i < unicode::white_space_count; ++i) {
        if (c >= unicode::white_space[i].first && c <= unicode::white_space[i].last) {
            return true;
        }
    }
    return false;
}

// The value of a run of decimal digits, at most `limit`; nothing for an empty run, any other
// character, or a larger value.
std::optional<std::uint64_t> digits_value(std::u32string_view digits, std::uint64_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char32_t c : digits) {
        std::optional<int> digit = digit_value(c);
        // Checks before multiplying: value*10+digit stays within limit exactly when value <=
        // (limit-digit)/10; with limit 2147483647 and value 214748364, digit 7 passes
        // ((2147483640)/10 = 214748364) and digit 8 fails (214748363).
        if (!digit || value > (limit - static_cast<std::uint64_t>(*digit)) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(*digit);
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> parse_menu_number(std::string_view utf8) {
    std::optional<std::u32string> text = decode_utf8(utf8);
    if (!text) {
        return std::nullopt;
    }
    std::u32string_view rest(*text);
    while (!rest.empty() && is_white_space(rest.front())) {
        rest.remove_prefix(1);
    }
    while (!rest.empty() && is_white_space(rest.back())) {
        rest.remove_suffix(1);
    }
    bool negative = false;
    // Only one sign is taken: "+-5" leaves "-5", which the digit run then rejects.
    if (!rest.empty() && (rest.front() == U'+' || rest.front() == U'-')) {
        negative = rest.front() == U'-';
        rest.remove_prefix(1);
    }
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::optional<std::uint64_t> value = digits_value(rest, most);
    if (!value) {
        return std::nullopt;
    }
    auto magnitude = static_cast<std::int64_t>(*value);
    // The magnitude is at most the int64 maximum, so negating it cannot overflow.
    return negative ? -magnitude : magnitude;
}

std::optional<std::int32_t> parse_setting_number(std::string_view utf8) {
    std::optional<std::u32string> text = decode_utf8(utf8);
    if (!text) {
        return std::nullopt;
    }
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // With no trimming and no sign here, " 5" or "-1" gives nothing.
    std::optional<std::uint64_t> value = digits_value(*text, most);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

}  // namespace velmora
