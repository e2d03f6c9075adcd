// The grammar of a key chord: its key names, as the hotkey facility takes them
// ({"control", "shift", "p"}), and its text, as a settings file writes it ("ctrl+shift+p").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::key_chord {

// The keys of a chord: the modifiers that it holds and its one other key.
struct ChordKeys {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    // The one key that is not a modifier, in lower case: "g", "7", "f5".
    std::string key;
};

// The reading of a chord's key names: its keys, or what is wrong with them.
struct ChordReading {
    ChordKeys keys;  // when `fault` is empty
    std::string fault;  // in words, e.g. "修饰键“shift”出现了两次"; empty when nothing is wrong
};

// Reads key names as the hotkey facility takes them: in any case and order, each of the
// modifiers "control", "shift", "alt" and "super" at most once, and exactly one other key, a
// letter, a digit or "f1".."f12". The fault names the first name at fault as it was given.
ChordReading read_chord_names(const std::vector<std::string>& names);

// The keys of a chord written as text: key names joined by "+", each as read_chord_names
// takes it, with "ctrl" for "control" and "win" for "super" as well. Nothing when `text` is no
// such chord. Whether the system can register the chord is learnt only when it is registered.
std::optional<ChordKeys> read_chord_text(std::string_view text);

// The modifiers of a chord written as text without its other key, such as "ctrl+alt": one or
// more of the modifier names that read_chord_text takes, each at most once. Nothing when
// `text` is no such set; the ChordKeys' key is empty.
std::optional<ChordKeys> read_modifier_text(std::string_view text);

// What the text of a set of modifiers may be, in words.
inline constexpr std::string_view modifier_text_rule =
    "用 + 连接的修饰键（ctrl、shift、alt、win，各至多一次），如 \"ctrl+alt\"";

// What the text of a chord may be, in words, as the settings describe the value of a chord.
inline constexpr std::string_view chord_text_rule =
    "用 + 连接的修饰键（ctrl、shift、alt、win，各至多一次）和一个字母、数字或 f1 到 f12，如 "
    "\"ctrl+shift+p\"";

// The key names of `keys` as the hotkey facility takes them, the modifiers first in the order
// control, shift, alt, super: {"control", "shift", "p"}.
std::vector<std::string> chord_key_names(const ChordKeys& keys);

// `names` joined by "+", as the hotkey's callback and messages show a chord.
std::string chord_text(const std::vector<std::string>& names);

// 1..12 for the key "f1".."f12" of ChordKeys, 0 for any other key.
int function_key_number(std::string_view key);

}  // namespace velmora::key_chord
