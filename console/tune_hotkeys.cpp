/*
 * Builds the console's global hotkeys from the tune_hotkeys modifiers. One stop chord stops the
 * player. Each tune chord hands its index to a MenuChoice and stops the play that is running.
 * tune_hotkeys_in_force makes the choice and the keys together in one heap object, and the keys
 * hold references to that choice. After a play ends, play_chosen_tunes plays each tune that a
 * hotkey left behind.
 */
#include "tune_hotkeys.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hotkey_failure.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_values.h"

namespace velmora {
namespace {

const platform::HotkeyChord stop_chord = {"control", "shift", "g"};

}  // namespace

TuneHotkeys::TuneHotkeys(std::string_view modifiers, ConsolePlayer& player, MenuChoice& choice) {
    auto registered = [this](const platform::HotkeyChord& chord,
                             platform::HotkeyCallback callback) {
        platform::HotkeyOutcome outcome = hotkeys_.register_chord(chord, std::move(callback));
        // A failed registration is printed and the constructor goes on, so the remaining chords
        // still work.
        if (!outcome.ok()) {
            print_registration_failure(outcome);
        }
    };
    registered(stop_chord, [&player](const std::string&) { player.stop(); });
    // The settings file has been checked: the text is a set of modifiers.
    std::vector<platform::HotkeyChord> chords =
        tune_hotkey_chords(modifiers).value_or(std::vector<platform::HotkeyChord>{});
    for (std::size_t index = 0; index < chords.size(); ++index) {
        registered(chords[index], [&player, &choice, index](const std::string&) {
            // Named before the choice, which may start a play at once when the menu waits.
            std::optional<std::uint64_t> playing = player.running_play();
            // choose_tune gives false for an index beyond the tunes listed, so such a press leaves
            // the running play alone.
            if (choice.choose_tune(index) && playing) {
                player.stop_play(*playing);
            }
        });
    }
}

std::unique_ptr<HotkeyTunes> tune_hotkeys_in_force(ConsolePlayer& player) {
    std::optional<std::string> modifiers = configure_text("tune_hotkeys");
    if (!modifiers) {
        return nullptr;
    }
    auto tunes = std::make_unique<HotkeyTunes>();
    // The keys are built after the choice, inside the object the unique_ptr owns, so the address
    // of the choice that the callbacks capture does not move when the pointer is returned.
    tunes->keys.emplace(*modifiers, player, tunes->choice);
    return tunes;
}

void play_chosen_tunes(ConsolePlayer& player, MenuChoice& choice,
                       const std::vector<std::string>& listing) {
    // Each of these plays may itself be cut short by another hotkey that leaves a new tune; the
    // loop ends only when a play ends with no tune taken.
    while (std::optional<std::size_t> tune = choice.take_tune()) {
        player.play(midi_entry_path(listing[*tune]));
    }
}

}  // namespace velmora
