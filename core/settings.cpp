/*
 * Holds the table of the six playback settings, the record in force keyed by setting name, and the
 * lookup and printout built on them. configure_value reads the record first, then the table's
 * default, then 0 for a key the table lacks. read_configure refills the record with every default
 * in table order and prints each entry under its label.
 */
#include "settings.h"

#include "console_text.h"

namespace velmora {

namespace {
const std::vector<std::string_view> black_key_options = {
    "不演奏", "降低一个半音演奏", "升高一个半音演奏", "同时演奏上一个半音和下一个半音"};
}  // namespace

// In option mode each default must be an index into `option`, since read_configure prints
// option.at(value), which throws std::out_of_range for any other number.
const std::array<ConfigureAttr, 6> configure_attr = {{
    {"lowest_pitch_name",
     "游戏仅支持演奏三个八度，请设定最低八度的音名（输入C后的数字，如输入4则演奏C4-B6，"
     "直接回车则程序按照不同乐谱自动判断）",
     "最低八度的音名", -1, ConfigureAttr::Mode::int_mode, {}},
    {"below_limit", "当乐谱出现低于最低八度的音符时", "出现低于最低八度的音符", 2,
     ConfigureAttr::Mode::option_mode, {"不演奏", "上升一个八度演奏", "升高八度直到可以演奏"}},
    {"above_limit", "当乐谱出现高于最高八度的音符时", "出现高于最高八度的音符", 2,
     ConfigureAttr::Mode::option_mode, {"不演奏", "降低一个八度演奏", "降低八度直到可以演奏"}},
    {"black_key_1", "游戏不支持演奏黑键，当乐谱第一个八度（多为和弦部分）出现钢琴黑键时",
     "乐谱第一个八度出现钢琴黑键", 0, ConfigureAttr::Mode::option_mode, black_key_options},
    {"black_key_2", "游戏不支持演奏黑键，当乐谱第二个八度（和弦或主旋律部分）出现钢琴黑键时",
     "乐谱第二个八度出现钢琴黑键", 3, ConfigureAttr::Mode::option_mode, black_key_options},
    {"black_key_3", "游戏不支持演奏黑键，当乐谱第三个八度（多为主旋律部分）出现钢琴黑键时",
     "乐谱第三个八度出现钢琴黑键", 3, ConfigureAttr::Mode::option_mode, black_key_options},
}};

// nlohmann's ordered_map keeps insertion order, so the printout follows table order.
nlohmann::ordered_map<std::string, std::int32_t> configure;

namespace {

const ConfigureAttr* find_attr(std::string_view key) {
    for (const ConfigureAttr& attr : configure_attr) {
        if (attr.key == key) {
            return &attr;
        }
    }
    return nullptr;
}

}  // namespace

// Example: before read_configure the record is empty, so black_key_2 gives the table's 3 and an
// unknown key gives 0.
std::int32_t configure_value(std::string_view key) {
    auto found = configure.find(std::string(key));
    if (found != configure.end()) {
        return found->second;
    }
    const ConfigureAttr* attr = find_attr(key);
    return attr ? attr->default_value : 0;
}

void print_split_line() { print_line(std::string(50, '_')); }

// Until the settings file is read, the record holds the defaults.
void read_configure() {
    // Clearing drops any key not in the table before the defaults go back in.
    configure.clear();
    for (const ConfigureAttr& attr : configure_attr) {
        configure[std::string(attr.key)] = attr.default_value;
    }
    print_split_line();
    print_line("当前配置：");
    for (const auto& [name, value] : configure) {
        // Never null here, as every key was just put in from the table.
        const ConfigureAttr* attr = find_attr(name);
        // Example: black_key_1 at its default 0 prints option 0 of black_key_options.
        std::string shown = attr->mode == ConfigureAttr::Mode::int_mode
                                ? std::to_string(value)
                                : std::string(attr->option.at(static_cast<std::size_t>(value)));
        print_line(std::string(attr->get_tip) + "：" + shown);
    }
    print_split_line();
}

void set_configure() {}

void save_configure() {}

}  // namespace velmora
