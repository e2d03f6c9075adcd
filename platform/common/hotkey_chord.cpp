#include "hotkey_chord.h"

#include <cctype>

namespace velmora::platform::detail {
namespace {

std::string lower_case(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool is_plain_key(const std::string& name) {
    if (name.size() == 1) {
        return std::isalnum(static_cast<unsigned char>(name[0])) != 0;
    }
    return function_key_number(name) != 0;
}

}  // namespace

int function_key_number(const std::string& key) {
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
    bool leading_zero = key[1] == '0';
    return !leading_zero && number >= 1 && number <= 12 ? number : 0;
}

std::string chord_text(const HotkeyChord& chord) {
    std::string text;
    for (const std::string& name : chord) {
        if (!text.empty()) {
            text += '+';
        }
        text += name;
    }
    return text;
}

HotkeyOutcome taken_by_another_program(const std::string& chord_text, const std::string& reason) {
    return {HotkeyFailure::conflict, "组合键“" + chord_text + "”已被其他程序占用：" + reason};
}

HotkeyOutcome refused_by_the_system(const std::string& chord_text, const std::string& reason) {
    return {HotkeyFailure::invalid_chord, "组合键“" + chord_text + "”无法注册：" + reason};
}

HotkeyOutcome not_registered_here(const std::string& chord_text) {
    return {HotkeyFailure::unregister_failed, "组合键“" + chord_text + "”没有由本程序注册"};
}

system_types::Result<ParsedChord> parse_chord(const HotkeyChord& chord) {
    std::string quoted = "组合键“" + chord_text(chord) + "”无效：";
    ParsedChord parsed;
    for (const std::string& original : chord) {
        std::string name = lower_case(original);
        bool* modifier = name == "control" ? &parsed.control
                         : name == "shift" ? &parsed.shift
                         : name == "alt"   ? &parsed.alt
                         : name == "super" ? &parsed.super
                                           : nullptr;
        if (modifier != nullptr) {
            if (*modifier) {
                return system_types::Failure{quoted + "修饰键“" + original + "”出现了两次"};
            }
            *modifier = true;
        } else if (!is_plain_key(name)) {
            return system_types::Failure{quoted + "未知的键名“" + original + "”"};
        } else if (!parsed.key.empty()) {
            return system_types::Failure{quoted + "只能有一个非修饰键"};
        } else {
            parsed.key = name;
        }
    }
    if (parsed.key.empty()) {
        return system_types::Failure{quoted + "缺少非修饰键"};
    }
    return parsed;
}

}  // namespace velmora::platform::detail
