#include "velmora/core/text/answers.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "unicode_tables.h"
#include "velmora/core/text/utf8.h"

namespace velmora {
namespace {

std::optional<int> digit_value(char32_t c) {
    const char32_t* begin = unicode::decimal_digit_zeros;
    const char32_t* end = begin + unicode::decimal_digit_zero_count;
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
    return negative ? -magnitude : magnitude;
}

std::optional<std::int32_t> parse_setting_number(std::string_view utf8) {
    std::optional<std::u32string> text = decode_utf8(utf8);
    if (!text) {
        return std::nullopt;
    }
    constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    std::optional<std::uint64_t> value = digits_value(*text, most);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

}  // namespace velmora
