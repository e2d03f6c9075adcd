/*
 * Parses and writes key chords in two forms: lists of key names as the hotkey facility takes them,
 * and text joined by "+". Text is split on "+" and each piece is lowered and mapped from its text
 * name ("ctrl", "win") to the facility name. Both forms then go through read_chord_names, so they
 * obey the same rules. The modifiers table fixes both the names accepted and the order in which
 * chord_key_names writes them.
 */
#include "velmora/key_chord/key_chord.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velmora::key_chord {
namespace {

// The modifiers in the order in which a chord lists them: the hotkey facility's name, the
// name that a chord's text may use instead, and where ChordKeys holds it.
struct Modifier {
    std::string_view name;
    std::string_view text_name;
    // Points at the ChordKeys member this modifier sets, so one loop can test and set all four.
    bool ChordKeys::*held;
};
constexpr std::array<Modifier, 4> modifiers = {{
    {"control", "ctrl", &ChordKeys::control},
    {"shift", "shift", &ChordKeys::shift},
    {"alt", "alt", &ChordKeys::alt},
    {"super", "win", &ChordKeys::super},
}};

std::string lower_case(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) {
        // tolower needs a value representable as unsigned char, hence the cast; names are lowered
        // byte by byte.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool is_plain_key(const std::string& name) {
    // A plain key is one letter or digit, or a function key f1..f12; any longer name, such as
    // "space", is refused.
    if (name.size() == 1) {
        return std::isalnum(static_cast<unsigned char>(name[0])) != 0;
    }
    return function_key_number(name) != 0;
}

// The facility's name for `name` of a chord's text, in lower case.
std::string facility_name(std::string_view name) {
    std::string lower = lower_case(name);
    for (const Modifier& modifier : modifiers) {
        // Only text names are mapped: "ctrl" becomes "control" and "win" becomes "super";
        // "control" and "super" themselves pass through lowered and are still read as modifiers.
        if (lower == modifier.text_name) {
            return std::string(modifier.name);
        }
    }
    return lower;
}

}  // namespace

ChordReading read_chord_names(const std::vector<std::string>& names) {
    ChordReading reading;
    ChordKeys& keys = reading.keys;
    // The first fault ends the reading, and keys then holds only what was read before it.
    for (const std::string& original : names) {
        std::string name = lower_case(original);
        auto modifier = std::find_if(modifiers.begin(), modifiers.end(),
                                     [&](const Modifier& known) { return name == known.name; });
        if (modifier != modifiers.end()) {
            bool& held = keys.*(modifier->held);
            if (held) {
                // The fault quotes the name as given, so {"shift", "SHIFT", "p"} names "SHIFT".
                reading.fault = "修饰键“" + original + "”出现了两次";
                return reading;
            }
            held = true;
        } else if (!is_plain_key(name)) {
            reading.fault = "未知的键名“" + original + "”";
            return reading;
        } else if (!keys.key.empty()) {
            reading.fault = "只能有一个非修饰键";
            return reading;
        } else {
            keys.key = name;
        }
    }
    // Modifiers alone are no chord: {"control"} fails here.
    if (keys.key.empty()) {
        reading.fault = "缺少非修饰键";
    }
    return reading;
}

namespace {

// The names of a chord's text, split at each "+", as the facility names them.
std::vector<std::string> text_names(std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        std::size_t plus = text.find('+', start);
        // With no "+" left, plus - start exceeds the remaining length and substr takes the rest.
        // Empty pieces, as in "ctrl++p", give an empty name that read_chord_names refuses as
        // unknown.
        names.push_back(facility_name(text.substr(start, plus - start)));
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    return names;
}

}  // namespace

std::optional<ChordKeys> read_chord_text(std::string_view text) {
    ChordReading reading = read_chord_names(text_names(text));
    if (!reading.fault.empty()) {
        return std::nullopt;
    }
    return reading.keys;
}

std::optional<ChordKeys> read_modifier_text(std::string_view text) {
    // A plain key stands in for the missing one; the modifiers are read as in a chord.
    std::vector<std::string> names = text_names(text);
    // If the text already names a plain key, this "a" is a second one and the reading fails, so
    // only pure modifier sets pass.
    names.emplace_back("a");
    ChordReading reading = read_chord_names(names);
    if (!reading.fault.empty()) {
        return std::nullopt;
    }
    reading.keys.key.clear();
    return reading.keys;
}

std::vector<std::string> chord_key_names(const ChordKeys& keys) {
    std::vector<std::string> names;
    for (const Modifier& modifier : modifiers) {
        if (keys.*(modifier.held)) {
            names.emplace_back(modifier.name);
        }
    }
    // The key is appended even when it is empty.
    names.push_back(keys.key);
    return names;
}

std::string chord_text(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += '+';
        }
        text += name;
    }
    return text;
}

int function_key_number(std::string_view key) {
    // Only a lower-case "f" is accepted, since callers pass lowered names; "f" alone, or more than
    // two digits after it, is no function key.
    if (key.size() < 2 || key.size() > 3 || key[0] != 'f') {
        return 0;
    }
    int number = 0;
    for (std::size_t i = 1; i < key.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key[i]))) {
            return 0;
        }
        number = number * 10 + (key[i] - '0');
    }
    // Leading zeros are refused, so "f05" and "f0" give 0 while "f5" gives 5; "f13" falls outside
    // 1..12.
    bool leading_zero = key[1] == '0';
    return !leading_zero && number >= 1 && number <= 12 ? number : 0;
}

}  // namespace velmora::key_chord
