#include "velmora/core/settings/settings_values.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmora {
namespace {

std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool is_function_key(const std::string& name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'f' || name[1] == '0') {
        return false;
    }
    int number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return false;
        }
        number = number * 10 + (name[i] - '0');
    }
    return number >= 1 && number <= 12;
}

bool is_plain_key(const std::string& name) {
    if (name.size() == 1) {
        return std::isalnum(static_cast<unsigned char>(name[0])) != 0;
    }
    return is_function_key(name);
}

// The hotkey facility's modifier names, in the order a chord lists them, with the names a
// settings file may use for each.
struct ModifierName {
    std::string_view facility_name;
    std::string_view other_name;
};
constexpr std::array<ModifierName, 4> modifier_names = {{
    {"control", "ctrl"},
    {"shift", "shift"},
    {"alt", "alt"},
    {"super", "win"},
}};

}  // namespace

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
    switch (attr.mode) {
        case ConfigureAttr::Mode::int_mode:
            return value >= attr.lowest_value && value <= attr.highest_value;
        case ConfigureAttr::Mode::option_mode:
            return value >= 0 && value < static_cast<std::int64_t>(attr.option.size());
        default:
            return false;
    }
}

bool configure_list_allowed(const ConfigureAttr& attr, const std::vector<std::int64_t>& list) {
    return attr.mode == ConfigureAttr::Mode::list_mode && !list.empty() &&
           std::all_of(list.begin(), list.end(), [&](std::int64_t item) {
               return item >= attr.lowest_value && item <= attr.highest_value;
           });
}

bool configure_text_allowed(const ConfigureAttr& attr, std::string_view text) {
    return attr.mode == ConfigureAttr::Mode::text_mode && chord_key_names(text).has_value();
}

std::string allowed_values_text(const ConfigureAttr& attr) {
    std::string range = std::to_string(attr.lowest_value) + " 到 " +
                        std::to_string(attr.highest_value) + " 之间的整数";
    switch (attr.mode) {
        case ConfigureAttr::Mode::int_mode:
            if (attr.key == "lowest_pitch_name") {
                return range + "，-1 为按乐谱自动判断";
            }
            if (attr.key == "repeat_count") {
                return range + "，0 为反复演奏直到停止";
            }
            return range;
        case ConfigureAttr::Mode::option_mode:
            return "0 到 " + std::to_string(attr.option.size() - 1) + " 之间的整数";
        case ConfigureAttr::Mode::list_mode:
            return "由 " + range + "组成的非空列表，如 [1, 2]";
        case ConfigureAttr::Mode::text_mode:
            break;
    }
    return "用 + 连接的修饰键（ctrl、shift、alt、win，各至多一次）和一个字母、数字或 f1 到 "
           "f12，如 \"ctrl+shift+p\"";
}

std::string configure_value_text(const ConfigureAttr& attr, std::int32_t value) {
    if (attr.mode == ConfigureAttr::Mode::option_mode) {
        return std::string(attr.option.at(static_cast<std::size_t>(value)));
    }
    if (attr.key == "repeat_count" && value == 0) {
        return "0（反复演奏直到停止）";
    }
    return std::to_string(value);
}

std::string configure_value_text(const ConfigureAttr& attr, const ConfigureValue& value) {
    switch (value.kind) {
        case ConfigureValue::Kind::number:
            return configure_value_text(attr, value.number);
        case ConfigureValue::Kind::list: {
            std::string text;
            for (int item : value.list) {
                text += (text.empty() ? "" : "、") + std::to_string(item);
            }
            return text;
        }
        case ConfigureValue::Kind::text:
            break;
    }
    return value.text;
}

std::optional<std::vector<std::string>> chord_key_names(std::string_view text) {
    std::array<bool, modifier_names.size()> held{};
    std::string key;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        std::string name = lower_case(text.substr(start, plus - start));
        auto modifier = std::find_if(
            modifier_names.begin(), modifier_names.end(), [&](const ModifierName& names) {
                return name == names.facility_name || name == names.other_name;
            });
        if (modifier != modifier_names.end()) {
            bool& is_held = held[static_cast<std::size_t>(modifier - modifier_names.begin())];
            if (is_held) {
                return std::nullopt;
            }
            is_held = true;
        } else if (!key.empty() || !is_plain_key(name)) {
            return std::nullopt;  // a second key, an empty name or an unknown one
        } else {
            key = name;
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    if (key.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < modifier_names.size(); ++i) {
        if (held[i]) {
            names.emplace_back(modifier_names[i].facility_name);
        }
    }
    names.push_back(key);
    return names;
}

}  // namespace velmora
