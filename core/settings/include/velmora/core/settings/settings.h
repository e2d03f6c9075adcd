// The playback settings: the six of the first-run dialogue, the optional ones that only a
// settings file holds, the record in force, and configure.json.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct ConfigureAttr {
    // int: a whole number; option: the number of one of `option`; list: a non-empty JSON list
    // of whole numbers; text: a JSON string of a key chord such as "ctrl+shift+p"; modifiers:
    // a JSON string of modifiers alone, such as "ctrl+alt".
    enum class Mode { int_mode, option_mode, list_mode, text_mode, modifiers_mode };

    std::string_view key;
    std::string_view set_tip;  // the dialogue's question
    std::string_view get_tip;  // the label in the printout
    std::int32_t default_value;
    Mode mode;
    std::vector<std::string_view> option;  // option texts, numbered from 0 (option mode only)
    // The values allowed in int mode, and for each item in list mode; both included.
    std::int64_t lowest_value = 0;
    std::int64_t highest_value = 0;
};

class ConfigureRecord;

// The "tunes" member of configure.json: a tune's file name and the settings of its own (see
// tune_choices.h), in the file's order.
using TuneTable = std::vector<std::pair<std::string, ConfigureRecord>>;

// One setting's value as a file holds it: a whole number (int and option mode), a list of
// whole numbers, a text, or the table of the tunes' own settings.
struct ConfigureValue {
    enum class Kind { number, list, text, tunes };

    Kind kind = Kind::number;
    std::int32_t number = 0;
    std::vector<int> list;
    std::string text;
    TuneTable tunes;

    bool operator==(const ConfigureValue& other) const;
    bool operator!=(const ConfigureValue& other) const { return !(*this == other); }
};

// Setting key -> value, in the order the entries were put in, which is the order the file is
// written in. A score of entries at most, so a search from the front serves.
class ConfigureRecord {
public:
    using Entry = std::pair<std::string, ConfigureValue>;
    using iterator = std::vector<Entry>::iterator;
    using const_iterator = std::vector<Entry>::const_iterator;

    // The number of `key`, appended with 0 when the record lacks it; an entry of `key` that
    // held a list or a text becomes a number.
    std::int32_t& operator[](std::string_view key);
    // Puts a list, a text, a tune table or any value under `key`, in place of what it held,
    // else appended.
    void set_list(std::string_view key, std::vector<int> list);
    void set_text(std::string_view key, std::string text);
    void set_tunes(std::string_view key, TuneTable tunes);
    void put(std::string_view key, ConfigureValue value);
    // Takes the entry of `key` out, when there is one.
    void erase(std::string_view key);

    // What the record holds under `key` when it is of that kind, else nothing.
    std::optional<std::int32_t> number(std::string_view key) const;
    std::optional<std::vector<int>> list(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    const TuneTable* tunes(std::string_view key) const;

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    // The same entries in the same order.
    bool operator==(const ConfigureRecord& other) const { return entries_ == other.entries_; }
    bool operator!=(const ConfigureRecord& other) const { return !(*this == other); }

private:
    ConfigureValue& entry(std::string_view key);

    std::vector<Entry> entries_;
};

// A failure of the settings at start (an unusable configure.json, the dialogue's input ended,
// the file could not be written); what() is one line for the error output.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings in table order: lowest_pitch_name, below_limit, above_limit, black_key_1..3.
// The first-run dialogue asks for these and no others.
extern const std::array<ConfigureAttr, 6> configure_attr;

// Settings that only a settings file holds; absent, each has its default (lists and texts have
// none), which plays as the six settings alone do: transpose, auto_transpose, play_percussion,
// speed_percent, channels, tracks, frame_ms, pause_chord, show_progress, repeat_count,
// live_input, focus_guard, tune_hotkeys.
extern const std::array<ConfigureAttr, 13> optional_configure_attr;

// The settings in force, in the order their entries were put in; empty until read_configure.
extern ConfigureRecord configure;

// The value of setting `key` in force: the record's, or the table's default when the record
// lacks it.
std::int32_t configure_value(std::string_view key);
std::int32_t configure_value(const ConfigureRecord& record, std::string_view key);
// The list or the text of setting `key` in force; nothing when the record lacks it, which
// means "all" for channels and tracks and "none" for pause_chord and tune_hotkeys.
std::optional<std::vector<int>> configure_list(std::string_view key);
std::optional<std::vector<int>> configure_list(const ConfigureRecord& record, std::string_view key);
std::optional<std::string> configure_text(std::string_view key);
std::optional<std::string> configure_text(const ConfigureRecord& record, std::string_view key);

// Loads configure from configure.json in the working directory, or asks for it on the console
// and saves it when the file is missing; then prints it. Throws SettingsError on a file that
// cannot be read or used, on input that ends during the dialogue, and on a failed save.
void read_configure();
// The first-run dialogue on the console; fills the empty record in table order.
void set_configure();
// Loads configure from configure.json when there is one, else leaves it empty so that every
// setting has its default. Prints nothing, asks nothing and saves nothing; throws
// SettingsError as read_configure does for an unusable file.
void load_configure_quietly();
// Writes the record to configure.json and prints "配置文件已保存".
void save_configure();
// Prints the split line: 50 underscores.
void print_split_line();

}  // namespace velmora
