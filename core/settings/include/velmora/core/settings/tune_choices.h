// Each tune's own settings, kept in configure.json's "tunes" under the tune's file name, e.g.
// "tunes": {"song.mid": {"tracks": [2], "transpose": -2}}; a tune's choice takes the place of
// the setting of its name wherever that tune is played or checked.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "velmora/core/settings/settings.h"

namespace velmora {

// The member of configure.json that holds the tunes' own settings.
inline constexpr std::string_view tunes_key = "tunes";

// The settings that a tune may have of its own.
inline constexpr std::array<std::string_view, 6> tune_choice_keys = {
    "tracks", "channels", "transpose", "speed_percent", "repeat_count", "frame_ms"};

// One tune's own settings: entries of tune_choice_keys, in the order they were put in.
using TuneChoices = ConfigureRecord;

// True when `key` is one of tune_choice_keys.
bool is_tune_choice_key(std::string_view key);

// The name under which "tunes" keeps the file at `path` (UTF-8): its file name, e.g. "a.mid"
// for "midi/a.mid".
std::string tune_name_of(const std::string& path);

// The choices that `settings` keep for the tune named `tune_name`; empty when none.
TuneChoices tune_choices(const ConfigureRecord& settings, std::string_view tune_name);

// Makes `choices` the tune's own settings in `settings`: in the tune's place in "tunes", else
// after the last tune, "tunes" itself after the last setting when it is new. Empty choices
// take the tune out, and "tunes" with its last tune.
void set_tune_choices(ConfigureRecord& settings, std::string_view tune_name,
                      const TuneChoices& choices);

// Makes `choices` the own settings of the tune named `tune_name` (as set_tune_choices does) in
// configure.json, then in configure, for the next play. Throws SettingsError with the reason,
// and changes neither, when the file cannot be written.
void save_tune_choices(std::string_view tune_name, const TuneChoices& choices);

// `settings` without "tunes": the settings in force for a tune without choices of its own.
ConfigureRecord settings_for_every_tune(const ConfigureRecord& settings);

// `settings` with the choices of the tune named `tune_name` in place of the settings of their
// names (appended where `settings` lack them), and without "tunes".
ConfigureRecord settings_for_tune(const ConfigureRecord& settings, std::string_view tune_name);

// The settings in force for a play or a check of the file at `path`: configure with that
// tune's own choices in place.
ConfigureRecord configure_for_file(const std::string& path);

}  // namespace velmora
