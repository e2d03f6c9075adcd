// The console's hotkeys with tune_hotkeys: the modifiers with 1 … 9 and 0 choose one of the
// first ten tunes listed, the stop chord Ctrl+Shift+G ends the play that runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The tunes chosen by hotkey: the choice and the chords that make it.
struct HotkeyTunes {
    MenuChoice choice;
    std::optional<TuneHotkeys> keys;
};

// With tune_hotkeys set, its chords registered on behalf of `player`; else null.
std::unique_ptr<HotkeyTunes> tune_hotkeys_in_force(ConsolePlayer& player);

// Plays, one after another, the tunes of `listing` that a hotkey chose during the play that
// has just ended, each in place of the one before, until a play ends with none chosen.
void play_chosen_tunes(ConsolePlayer& player, MenuChoice& choice,
                       const std::vector<std::string>& listing);

}  // namespace velmora
