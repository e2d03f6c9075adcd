// The console edition's live play from a MIDI keyboard, and the list of MIDI inputs.
#pragma once

#include <cstddef>

namespace velmora {

// Velmora --ports: prints the MIDI inputs numbered from 0 ("0、name"); gives 0, or 1 with
// "没有找到 MIDI 输入设备" when there is none or with the reason when they cannot be listed.
int run_ports();

// Velmora --live [N], with administrator rights: reads the settings, opens MIDI input
// `input_number` and strikes its notes until Ctrl+C ends the program, with the pause chord
// and the focus guard as the settings give them. Gives 1 when the input cannot be opened or
// goes away (every held key let go), or when the focus cannot be watched.
int run_live(std::size_t input_number);

}  // namespace velmora
