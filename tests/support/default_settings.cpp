/*
 * Puts the shared configure record back to every attribute's default and empties pressed_key. It
 * also builds a configure.json text in which only lowest_pitch_name varies.
 */
#include "default_settings.h"

#include <string>

#include "velmora/core/play/instrument.h"
#include "velmora/core/settings/settings.h"

namespace velmora::testing {

void use_default_settings() {
    configure.clear();
    for (const ConfigureAttr& attr : configure_attr) {
        configure[std::string(attr.key)] = attr.default_value;
    }
    pressed_key.clear();
}

std::string settings_file_text(int lowest_pitch_name) {
    // One line with no trailing newline; 4 gives {"lowest_pitch_name": 4, "below_limit": 2, ...}.
    return R"({"lowest_pitch_name": )" + std::to_string(lowest_pitch_name) +
           R"(, "below_limit": 2, "above_limit": 2, "black_key_1": 0, "black_key_2": 3, )"
           R"("black_key_3": 3})";
}

}  // namespace velmora::testing
