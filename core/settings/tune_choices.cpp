/*
 * Keeps per-tune choices in the "tunes" entry of a settings record, keyed by the tune's file name.
 * The lookups read that table, and set_tune_choices rebuilds it and puts it back.
 * save_tune_choices saves through settings_file before it changes the global configure.
 * settings_for_tune lays the tune's choices over the record with the table itself taken out.
 */
#include "velmora/core/settings/tune_choices.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "velmora/core/settings/settings_file.h"

namespace velmora {
namespace {

// True for the tune of `tune_name` in a TuneTable.
auto named(std::string_view tune_name) {
    // The lambda holds a view, so the name it was made from must outlive the search.
    return [tune_name](const TuneTable::value_type& tune) { return tune.first == tune_name; };
}

}  // namespace

bool is_tune_choice_key(std::string_view key) {
    return std::find(tune_choice_keys.begin(), tune_choice_keys.end(), key) !=
           tune_choice_keys.end();
}

std::string tune_name_of(const std::string& path) {
    // Only the last path part counts, so "music/a.mid" and "a.mid" share one tune's choices.
    return std::filesystem::u8path(path).filename().u8string();
}

TuneChoices tune_choices(const ConfigureRecord& settings, std::string_view tune_name) {
    const TuneTable* tunes = settings.tunes(tunes_key);
    if (tunes == nullptr) {
        return {};
    }
    auto found = std::find_if(tunes->begin(), tunes->end(), named(tune_name));
    return found == tunes->end() ? TuneChoices{} : found->second;
}

void set_tune_choices(ConfigureRecord& settings, std::string_view tune_name,
                      const TuneChoices& choices) {
    const TuneTable* held = settings.tunes(tunes_key);
    // The table is edited as a copy and then set back whole.
    TuneTable tunes = held ? *held : TuneTable{};
    auto found = std::find_if(tunes.begin(), tunes.end(), named(tune_name));
    if (choices.empty()) {
        if (found != tunes.end()) {
            tunes.erase(found);
        }
    } else if (found != tunes.end()) {
        found->second = choices;
    } else {
        tunes.emplace_back(std::string(tune_name), choices);
    }
    if (tunes.empty()) {
        // With its last tune removed, the table leaves the record, so no empty object is written.
        settings.erase(tunes_key);
    } else {
        settings.set_tunes(tunes_key, std::move(tunes));
    }
}

void save_tune_choices(std::string_view tune_name, const TuneChoices& choices) {
    ConfigureRecord saved = configure;
    set_tune_choices(saved, tune_name, choices);
    // write_configure_file throws SettingsError on failure, and then configure is left as it was.
    write_configure_file(saved);
    configure = std::move(saved);
}

ConfigureRecord settings_for_every_tune(const ConfigureRecord& settings) {
    ConfigureRecord record = settings;
    // The table is removed first so that a per-tune record does not carry the other tunes'
    // choices.
    record.erase(tunes_key);
    return record;
}

ConfigureRecord settings_for_tune(const ConfigureRecord& settings, std::string_view tune_name) {
    ConfigureRecord record = settings_for_every_tune(settings);
    for (const auto& [key, value] : tune_choices(settings, tune_name)) {
        record.put(key, value);
    }
    return record;
}

ConfigureRecord configure_for_file(const std::string& path) {
    return settings_for_tune(configure, tune_name_of(path));
}

}  // namespace velmora
