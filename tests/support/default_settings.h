// The settings a fresh start has, for tests that change them case by case, and the settings
// file that the first-run dialogue writes when every answer is left empty.
#pragma once

#include <string>

namespace velmora::testing {

// Every setting at its default value and no key held.
void use_default_settings();

// The text of configure.json with the six settings of the dialogue at their defaults, as the
// dialogue writes it, but with `lowest_pitch_name` as given (-1, the default, lets the octave
// analysis choose; 4 puts z on C4).
std::string settings_file_text(int lowest_pitch_name = -1);

}  // namespace velmora::testing
