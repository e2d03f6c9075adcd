/*
 * Answers, for each entry of the settings table, which values it allows and how a value is shown.
 * find_configure_attr looks up the entry, and the dialogue and the file reader go through it. One
 * check per value kind follows: numbers, lists, and key-chord or modifier text. Each check refuses
 * any mode other than its own. allowed_values_text words the same rules for error lines. The last
 * two functions turn key-chord text into key names through key_chord.
 */
#include "velmora/core/settings/settings_values.h"

#include <algorithm>

#include "velmora/key_chord/key_chord.h"

namespace velmora {

// The main table is searched before the optional one, so a key in both resolves to the main entry;
// the pointer refers into the static tables.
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
        // List, text and modifier settings have their own checks below, so a single number is
        // never allowed for them.
        default:
            return false;
    }
}

bool configure_list_allowed(const ConfigureAttr& attr, const std::vector<std::int64_t>& list) {
    // An empty list is refused, and every item must lie in the inclusive range, so [1, 2] passes
    // for a range of 1 to 16 but [0] does not.
    return attr.mode == ConfigureAttr::Mode::list_mode && !list.empty() &&
           std::all_of(list.begin(), list.end(), [&](std::int64_t item) {
               return item >= attr.lowest_value && item <= attr.highest_value;
           });
}

bool configure_text_allowed(const ConfigureAttr& attr, std::string_view text) {
    switch (attr.mode) {
        case ConfigureAttr::Mode::text_mode:
            return key_chord::read_chord_text(text).has_value();
        case ConfigureAttr::Mode::modifiers_mode:
            return key_chord::read_modifier_text(text).has_value();
        default:
            return false;
    }
}

std::string allowed_values_text(const ConfigureAttr& attr) {
    // The range is built for every mode but is used only by int_mode and list_mode; for a lowest
    // of 1 and a highest of 16 it reads "1 到 16 之间的整数".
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
        case ConfigureAttr::Mode::modifiers_mode:
            return std::string(key_chord::modifier_text_rule);
        case ConfigureAttr::Mode::text_mode:
            // text_mode leaves the switch and gets the chord rule below.
            break;
    }
    return std::string(key_chord::chord_text_rule);
}

std::string configure_value_text(const ConfigureAttr& attr, std::int32_t value) {
    if (attr.mode == ConfigureAttr::Mode::option_mode) {
        // at() throws std::out_of_range for a number outside the options, so only an allowed value
        // may be passed.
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
                // Items are joined with "、", so [1, 2] prints as "1、2".
                text += (text.empty() ? "" : "、") + std::to_string(item);
            }
            return text;
        }
        case ConfigureValue::Kind::text:
        // The tunes' table stands under no entry of the table: read_configure prints it.
        case ConfigureValue::Kind::tunes:
            break;
    }
    return value.text;
}

std::optional<std::vector<std::string>> chord_key_names(std::string_view text) {
    std::optional<key_chord::ChordKeys> keys = key_chord::read_chord_text(text);
    if (!keys) {
        return std::nullopt;
    }
    return key_chord::chord_key_names(*keys);
}

std::optional<std::vector<std::vector<std::string>>> tune_hotkey_chords(
    std::string_view modifiers) {
    std::optional<key_chord::ChordKeys> keys = key_chord::read_modifier_text(modifiers);
    if (!keys) {
        return std::nullopt;
    }
    std::vector<std::vector<std::string>> chords;
    // Ten chords come out, one for each digit key in keyboard order 1 to 9 and then 0; the same
    // keys are reused, with only the key replaced each time.
    for (char digit : std::string_view("1234567890")) {
        keys->key = std::string(1, digit);
        chords.push_back(key_chord::chord_key_names(*keys));
    }
    return chords;
}

}  // namespace velmora
