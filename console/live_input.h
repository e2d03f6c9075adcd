// The console edition's live play from a MIDI keyboard, and the list of MIDI inputs.
#pragma once

#include <string>
#include <vector>

namespace velmora {

// Velmora --ports: prints the MIDI inputs numbered from 0 ("0、name"); gives 0, or 1 with
// "没有找到 MIDI 输入设备" when there is none or with the reason when they cannot be listed.
int run_ports();

// Whether `arguments` ask for live play (--live [N]); such a start is elevated like a normal one.
bool asks_for_live_play(const std::vector<std::string>& arguments);

// Velmora --live [N], with administrator rights: reads the settings, opens MIDI input N
// (default 0) and strikes its notes until Ctrl+C ends the program. Gives 1 when the input
// cannot be opened or goes away (every held key let go), 2 for arguments it does not know.
int run_live(const std::vector<std::string>& arguments);

}  // namespace velmora
