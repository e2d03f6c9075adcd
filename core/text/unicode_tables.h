// Character classes from the Unicode Character Database (generated into unicode_tables.cpp).
#pragma once

#include <cstddef>
#include <iterator>

namespace velmora::unicode {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// The digit zero of every run of ten decimal digits (category Nd), ascending.
extern const char32_t decimal_digit_zeros[];
extern const std::size_t decimal_digit_zero_count;

// Code point ranges of the White_Space property, ascending.
extern const CodeRange white_space[];
extern const std::size_t white_space_count;

}  // namespace velmora::unicode
