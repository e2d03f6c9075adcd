/*
 * Defines the two settings tables, the record in force, and the record type, which keeps one value
 * of one kind per key in insertion order. Each setter goes through entry(), which finds the key or
 * appends a fresh number entry, so a key keeps its place when its value changes. Each typed getter
 * gives nothing when the key is absent or holds another kind, and configure_value then falls back
 * to the table default. read_configure loads configure.json, or runs the dialogue and saves when
 * the file is absent, then prints each entry with its label and each tune on a line of its own.
 */
#include "velmora/core/settings/settings.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "velmora/core/settings/settings_file.h"
#include "velmora/core/settings/settings_values.h"
#include "velmora/core/text/console_text.h"

namespace velmora {

namespace {

const std::vector<std::string_view> black_key_options = {
    "不演奏", "降低一个半音演奏", "升高一个半音演奏", "同时演奏上一个半音和下一个半音"};

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr int highest_key_offset = 47;  // B of the third octave above base octave 0
constexpr int highest_midi_note = 127;
constexpr int largest_transpose = 24;
constexpr int highest_channel = 16;
constexpr int highest_track = 65535;  // a file's header counts its tracks in 16 bits
constexpr int longest_frame_ms = 100;
constexpr int most_repeats = 100;

const std::vector<std::string_view> off_on_options = {"关闭", "开启"};

// The note mapping keeps note numbers in 32-bit int: the highest key 12·b + 47 must fit, and
// so must the folding distance from MIDI note 127 down to the highest key of a negative base
// octave (note − key + 11). Transposed notes reach a little further; their folding distance
// is taken in 64 bits.
constexpr std::int64_t highest_base_octave = (int32_max - highest_key_offset) / 12;
// Example: (2147483647 − 91) / 12 = 178956963, so base −178956963 puts the highest key at 12·b +
// 47 = −2147483509, and the folding distance 127 + 2147483509 + 11 is exactly 2147483647;
// highest_base_octave is (2147483647 − 47) / 12 = 178956966, whose highest key 2147483639 fits.
constexpr std::int64_t lowest_base_octave =
    -((int32_max - (highest_midi_note + 11 - highest_key_offset)) / 12);

}  // namespace

// Only lowest_pitch_name has a range; the option entries leave both bounds at 0, as their allowed
// values come from the count of options.
const std::array<ConfigureAttr, 6> configure_attr = {{
    {"lowest_pitch_name",
     "游戏仅支持演奏三个八度，请设定最低八度的音名（输入C后的数字，如输入4则演奏C4-B6，"
     "直接回车则程序按照不同乐谱自动判断）",
     "最低八度的音名",
     -1,
     ConfigureAttr::Mode::int_mode,
     {},
     lowest_base_octave,
     highest_base_octave},
    {"below_limit",
     "当乐谱出现低于最低八度的音符时",
     "出现低于最低八度的音符",
     2,
     ConfigureAttr::Mode::option_mode,
     {"不演奏", "上升一个八度演奏", "升高八度直到可以演奏"}},
    {"above_limit",
     "当乐谱出现高于最高八度的音符时",
     "出现高于最高八度的音符",
     2,
     ConfigureAttr::Mode::option_mode,
     {"不演奏", "降低一个八度演奏", "降低八度直到可以演奏"}},
    {"black_key_1", "游戏不支持演奏黑键，当乐谱第一个八度（多为和弦部分）出现钢琴黑键时",
     "乐谱第一个八度出现钢琴黑键", 0, ConfigureAttr::Mode::option_mode, black_key_options},
    {"black_key_2", "游戏不支持演奏黑键，当乐谱第二个八度（和弦或主旋律部分）出现钢琴黑键时",
     "乐谱第二个八度出现钢琴黑键", 3, ConfigureAttr::Mode::option_mode, black_key_options},
    {"black_key_3", "游戏不支持演奏黑键，当乐谱第三个八度（多为主旋律部分）出现钢琴黑键时",
     "乐谱第三个八度出现钢琴黑键", 3, ConfigureAttr::Mode::option_mode, black_key_options},
}};

// Each set_tip is empty, as the dialogue asks only for the six of configure_attr; in list mode the
// bounds apply to each item, and the text and modifiers entries carry no range.
const std::array<ConfigureAttr, 13> optional_configure_attr = {{
    {"transpose",
     "",
     "移调（半音）",
     0,
     ConfigureAttr::Mode::int_mode,
     {},
     -largest_transpose,
     largest_transpose},
    {"auto_transpose",
     "",
     "自动移调",
     0,
     ConfigureAttr::Mode::option_mode,
     {"关闭", "按乐谱选择落在本键上的音符最多的移调"}},
    {"play_percussion",
     "",
     "打击乐声道（第 10 声道）",
     1,
     ConfigureAttr::Mode::option_mode,
     {"不演奏", "演奏"}},
    {"speed_percent",
     "",
     "演奏速度（原速的百分之几）",
     100,
     ConfigureAttr::Mode::int_mode,
     {},
     25,
     400},
    {"channels", "", "演奏的声道", 0, ConfigureAttr::Mode::list_mode, {}, 1, highest_channel},
    {"tracks", "", "演奏的音轨", 0, ConfigureAttr::Mode::list_mode, {}, 1, highest_track},
    {"frame_ms",
     "",
     "按键最短按住与松开时长（毫秒）",
     0,
     ConfigureAttr::Mode::int_mode,
     {},
     1,
     longest_frame_ms},
    {"pause_chord", "", "暂停/继续演奏的热键", 0, ConfigureAttr::Mode::text_mode, {}},
    {"show_progress", "", "显示演奏进度", 0, ConfigureAttr::Mode::option_mode, off_on_options},
    {"repeat_count", "", "每首乐曲演奏次数", 1, ConfigureAttr::Mode::int_mode, {}, 0, most_repeats},
    {"live_input", "", "MIDI 键盘实时输入", 0, ConfigureAttr::Mode::option_mode, off_on_options},
    {"focus_guard", "", "只向游戏窗口发送按键", 0, ConfigureAttr::Mode::option_mode,
     off_on_options},
    {"tune_hotkeys",
     "",
     "前十首乐曲的热键（加数字 1 到 0）",
     0,
     ConfigureAttr::Mode::modifiers_mode,
     {}},
}};

// The readers that take no record read this one; read_configure and load_configure_quietly clear
// and refill it.
ConfigureRecord configure;

// The reference points into entries_ and holds only until the next append to the record.
ConfigureValue& ConfigureRecord::entry(std::string_view key) {
    auto found = find(key);
    if (found != end()) {
        return found->second;
    }
    return entries_.emplace_back(std::string(key), ConfigureValue{}).second;
}

// Any other kind, a tune table included, is reset to a number of 0 in the same place, e.g. a
// transpose that held the list {1} stays where it was and now holds 0.
std::int32_t& ConfigureRecord::operator[](std::string_view key) {
    ConfigureValue& value = entry(key);
    if (value.kind != ConfigureValue::Kind::number) {
        value = ConfigureValue{};
    }
    return value.number;
}

// All five fields are compared whatever the kind; because the setters reset the value before
// filling it, fields of other kinds stay at their defaults and equal values compare equal.
bool ConfigureValue::operator==(const ConfigureValue& other) const {
    return kind == other.kind && number == other.number && list == other.list &&
           text == other.text && tunes == other.tunes;
}

void ConfigureRecord::set_list(std::string_view key, std::vector<int> list) {
    ConfigureValue& value = entry(key);
    // The reset clears what the old kind held (a list, a text, tunes), which would otherwise
    // linger and make operator== fail.
    value = ConfigureValue{};
    value.kind = ConfigureValue::Kind::list;
    value.list = std::move(list);
}

void ConfigureRecord::set_text(std::string_view key, std::string text) {
    ConfigureValue& value = entry(key);
    value = ConfigureValue{};
    value.kind = ConfigureValue::Kind::text;
    value.text = std::move(text);
}

void ConfigureRecord::set_tunes(std::string_view key, TuneTable tunes) {
    ConfigureValue& value = entry(key);
    value = ConfigureValue{};
    value.kind = ConfigureValue::Kind::tunes;
    value.tunes = std::move(tunes);
}

// Takes the value whole, kind included, without the reset that the typed setters do.
void ConfigureRecord::put(std::string_view key, ConfigureValue value) {
    entry(key) = std::move(value);
}

// Entries after the erased one move up a place; a key that is absent changes nothing.
void ConfigureRecord::erase(std::string_view key) {
    auto found = find(key);
    if (found != end()) {
        entries_.erase(found);
    }
}

// Example: a key that holds a list gives nothing rather than 0, so configure_value falls back to
// the table's default.
std::optional<std::int32_t> ConfigureRecord::number(std::string_view key) const {
    auto found = find(key);
    if (found == end() || found->second.kind != ConfigureValue::Kind::number) {
        return std::nullopt;
    }
    return found->second.number;
}

std::optional<std::vector<int>> ConfigureRecord::list(std::string_view key) const {
    auto found = find(key);
    if (found == end() || found->second.kind != ConfigureValue::Kind::list) {
        return std::nullopt;
    }
    return found->second.list;
}

std::optional<std::string> ConfigureRecord::text(std::string_view key) const {
    auto found = find(key);
    if (found == end() || found->second.kind != ConfigureValue::Kind::text) {
        return std::nullopt;
    }
    return found->second.text;
}

// The pointer goes into the record and holds while the entry is neither erased nor moved by an
// append.
const TuneTable* ConfigureRecord::tunes(std::string_view key) const {
    auto found = find(key);
    if (found == end() || found->second.kind != ConfigureValue::Kind::tunes) {
        return nullptr;
    }
    return &found->second.tunes;
}

// A linear search from the front; the setters never make a second entry for a key, so the first
// match is the only one.
ConfigureRecord::iterator ConfigureRecord::find(std::string_view key) {
    return std::find_if(begin(), end(), [key](const Entry& entry) { return entry.first == key; });
}

ConfigureRecord::const_iterator ConfigureRecord::find(std::string_view key) const {
    return std::find_if(begin(), end(), [key](const Entry& entry) { return entry.first == key; });
}

// Example: a record lacking below_limit gives the table's 2; a key with no table entry gives 0.
std::int32_t configure_value(const ConfigureRecord& record, std::string_view key) {
    if (std::optional<std::int32_t> number = record.number(key)) {
        return *number;
    }
    const ConfigureAttr* attr = find_configure_attr(key);
    return attr ? attr->default_value : 0;
}

std::int32_t configure_value(std::string_view key) {
    return configure_value(configure, key);
}

// No default is filled in here: an absent list stays nothing, and its meaning is left to the
// caller for each key.
std::optional<std::vector<int>> configure_list(const ConfigureRecord& record,
                                               std::string_view key) {
    return record.list(key);
}

std::optional<std::vector<int>> configure_list(std::string_view key) {
    return configure.list(key);
}

std::optional<std::string> configure_text(const ConfigureRecord& record, std::string_view key) {
    return record.text(key);
}

std::optional<std::string> configure_text(std::string_view key) {
    return configure.text(key);
}

void print_split_line() {
    print_line(std::string(50, '_'));
}

// If load_configure_file throws, the assignment never happens and the record stays empty, so each
// setting keeps its default.
void load_configure_quietly() {
    configure.clear();
    if (configure_file_exists()) {
        configure = load_configure_file();
    }
}

namespace {

// The printout's line of each tune with settings of its own, e.g.
// "乐曲「a.mid」的设置：演奏的音轨：2；移调（半音）：-2".
void print_tune_lines(const TuneTable& tunes) {
    for (const auto& [name, choices] : tunes) {
        std::string line = "乐曲「" + name + "」的设置：";
        if (choices.empty()) {
            line += "无";
        }
        // Keeps the separator off the first choice; a tune with no choices prints only the marker
        // added above.
        bool first = true;
        for (const auto& [key, value] : choices) {
            const ConfigureAttr& attr = *find_configure_attr(key);
            line += (first ? "" : "；") + std::string(attr.get_tip) + "：" +
                    configure_value_text(attr, value);
            first = false;
        }
        print_line(line);
    }
}

}  // namespace

void read_configure() {
    // The dialogue fills an empty record in table order, so the record is cleared first, and a
    // failed load leaves it empty.
    configure.clear();
    if (configure_file_exists()) {
        configure = load_configure_file();
    } else {
        print_line("配置文件不存在");
        // The save writes the new file, so the next start loads it instead of asking again; a
        // SettingsError from either step means nothing is printed.
        set_configure();
        save_configure();
    }
    print_split_line();
    print_line("当前配置：");
    // Every key was checked against the table when the record was filled.
    for (const auto& [key, value] : configure) {
        // Neither settings table has an entry for the tunes member, so it is printed by
        // print_tune_lines rather than looked up.
        if (value.kind == ConfigureValue::Kind::tunes) {
            print_tune_lines(value.tunes);
            continue;
        }
        const ConfigureAttr& attr = *find_configure_attr(key);
        print_line(std::string(attr.get_tip) + "：" + configure_value_text(attr, value));
    }
    print_split_line();
}

void save_configure() {
    // The write comes before the message, so a throw from write_configure_file means the message
    // is never printed.
    write_configure_file(configure);
    print_line("配置文件已保存");
}

}  // namespace velmora
