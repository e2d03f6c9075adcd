/*
 * Builds the failure outcomes and chord parsing that the platform hotkey services share, each
 * message quoting the chord text it concerns.
 */
#include "hotkey_chord.h"

namespace velmora::platform::detail {

HotkeyOutcome taken_by_another_program(const std::string& chord_text, const std::string& reason) {
    return {HotkeyFailure::conflict, "组合键“" + chord_text + "”已被其他程序占用：" + reason};
}

HotkeyOutcome refused_by_the_system(const std::string& chord_text, const std::string& reason) {
    return {HotkeyFailure::invalid_chord, "组合键“" + chord_text + "”无法注册：" + reason};
}

HotkeyOutcome not_registered_here(const std::string& chord_text) {
    return {HotkeyFailure::unregister_failed, "组合键“" + chord_text + "”没有由本程序注册"};
}

// A reading fault becomes a failure that quotes the whole chord, joined by "+", ahead of the
// fault.
system_types::Result<key_chord::ChordKeys> parse_chord(const HotkeyChord& chord) {
    key_chord::ChordReading reading = key_chord::read_chord_names(chord);
    if (!reading.fault.empty()) {
        return system_types::Failure{"组合键“" + key_chord::chord_text(chord) + "”无效：" +
                                     reading.fault};
    }
    return reading.keys;
}

}  // namespace velmora::platform::detail
