#include "settings_values.h"

#include <limits>

namespace velmora {
namespace {

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr int highest_key_offset = 47;  // B of the third octave above base octave 0
constexpr int highest_midi_note = 127;

// The note mapping computes in 32-bit int: the highest key 12·b + 47 must fit, and so must
// the folding distance from MIDI note 127 down to the highest key of a negative base octave
// (note − key + 11).
constexpr std::int64_t highest_base_octave = (int32_max - highest_key_offset) / 12;
constexpr std::int64_t lowest_base_octave =
    -((int32_max - (highest_midi_note + 11 - highest_key_offset)) / 12);

}  // namespace

const ConfigureAttr* find_configure_attr(std::string_view key) {
    for (const ConfigureAttr& attr : configure_attr) {
        if (attr.key == key) {
            return &attr;
        }
    }
    return nullptr;
}

bool configure_value_allowed(const ConfigureAttr& attr, std::int64_t value) {
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        return value >= lowest_base_octave && value <= highest_base_octave;
    }
    return value >= 0 && value < static_cast<std::int64_t>(attr.option.size());
}

std::string allowed_values_text(const ConfigureAttr& attr) {
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        return std::to_string(lowest_base_octave) + " 到 " + std::to_string(highest_base_octave) +
               " 之间的整数，-1 为按乐谱自动判断";
    }
    return "0 到 " + std::to_string(attr.option.size() - 1) + " 之间的整数";
}

std::string configure_value_text(const ConfigureAttr& attr, std::int32_t value) {
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        return std::to_string(value);
    }
    return std::string(attr.option.at(static_cast<std::size_t>(value)));
}

}  // namespace velmora
