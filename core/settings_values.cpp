/*
 * Checks and shows values for a settings table that knows only int_mode and option_mode. Any mode
 * other than int_mode is treated as option_mode.
 */
#include "settings_values.h"

namespace velmora {

const ConfigureAttr* find_configure_attr(std::string_view key) {
    for (const ConfigureAttr& attr : configure_attr) {
        if (attr.key == key) {
            return &attr;
        }
    }
    for (const ConfigureAttr& attr : optional_configure_attr) {
        if (attr.key == key) {
            return &attr;
        }
    }
    return nullptr;
}

bool configure_value_allowed(const ConfigureAttr& attr, std::int64_t value) {
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        return value >= attr.lowest_value && value <= attr.highest_value;
    }
    // For a setting with three options, only 0, 1 and 2 pass.
    return value >= 0 && value < static_cast<std::int64_t>(attr.option.size());
}

std::string allowed_values_text(const ConfigureAttr& attr) {
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        std::string range = std::to_string(attr.lowest_value) + " 到 " +
                            std::to_string(attr.highest_value) + " 之间的整数";
        return attr.key == "lowest_pitch_name" ? range + "，-1 为按乐谱自动判断" : range;
    }
    return "0 到 " + std::to_string(attr.option.size() - 1) + " 之间的整数";
}

std::string configure_value_text(const ConfigureAttr& attr, std::int32_t value) {
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        return std::to_string(value);
    }
    // at() throws std::out_of_range for a number outside the options.
    return std::string(attr.option.at(static_cast<std::size_t>(value)));
}

}  // namespace velmora
