// The console's hotkeys with tune_hotkeys: the modifiers with 1 … 9 and 0 choose one of the
// first ten tunes listed, the stop chord Ctrl+Shift+G ends the play that runs.
#pragma once

#include <string_view>

#include "console_player.h"
#include "menu_choice.h"
#include "velmora/platform/global_hotkey.h"

namespace velmora {

class TuneHotkeys {
public:
    // Registers the stop chord and the ten tune chords of `modifiers` (as tune_hotkeys writes
    // them, "ctrl+alt"). A tune's press hands its tune to `choice` and stops the play that
    // runs; a press of the stop chord only stops it. A chord that cannot be registered is said
    // as the pause chord's is, and the others work without it.
    TuneHotkeys(std::string_view modifiers, ConsolePlayer& player, MenuChoice& choice);

private:
    platform::GlobalHotkey hotkeys_;
};

}  // namespace velmora
