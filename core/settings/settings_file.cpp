#include "velmora/core/settings/settings_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmora/core/settings/settings_values.h"
#include "velmora/core/settings/tune_choices.h"
#include "velmora/core/text/utf8.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path configure_file_name = "configure.json";

std::atomic<FileReplacement*> handed_file_replacement{nullptr};

// Values longer than this are cut short in an error line.
constexpr std::size_t longest_shown_value = 40;

// The file as the error lines name it: its full path, so that the user finds it.
std::string shown_file_name() {
    std::error_code error;
    fs::path full = fs::absolute(configure_file_name, error);
    return (error ? configure_file_name : full).u8string();
}

[[noreturn]] void fail_reading(const std::string& why) {
    throw SettingsError("配置文件 " + shown_file_name() + " 无法读取：" + why);
}

[[noreturn]] void fail_content(const std::string& why) {
    throw SettingsError("配置文件 " + shown_file_name() + " 有误：" + why);
}

std::string system_reason(const std::error_code& error) {
    if (error == std::errc::permission_denied) {
        return "没有读取权限";
    }
    if (error == std::errc::no_such_file_or_directory) {
        return "找不到它指向的文件";  // a broken link
    }
    return error.message();
}

std::string read_configure_bytes() {
    std::error_code error;
    if (fs::is_directory(configure_file_name, error)) {
        fail_reading("这是一个文件夹，不是文件");
    }
    errno = 0;
    std::ifstream in(configure_file_name, std::ios::binary);
    if (!in) {
        fail_reading(errno != 0 ? system_reason(std::error_code(errno, std::generic_category()))
                                : "无法打开");
    }
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        fail_reading("读取中断");
    }
    return bytes;
}

bool is_continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where byte offset `at` of `text` stands, for a user who opens the file in an editor: line
// and column, both counted from 1, the column in characters.
std::string line_and_column(std::string_view text, std::size_t at) {
    std::string_view before = text.substr(0, at);
    std::size_t line_start = before.rfind('\n');
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    std::string_view line_part = before.substr(line_start);
    auto column = std::count_if(line_part.begin(), line_part.end(),
                                [](char byte) { return !is_continuation_byte(byte); });
    auto line = std::count(before.begin(), before.end(), '\n');
    return "第 " + std::to_string(line + 1) + " 行第 " + std::to_string(column + 1) + " 列";
}

std::string json_type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::array:
            return "数组";
        case Json::value_t::string:
            return "字符串";
        case Json::value_t::boolean:
            return "布尔值";
        case Json::value_t::null:
            return "null";
        default:
            return "数字";
    }
}

// A value as the file has it, short enough for one line; a list of plain values is shown
// as it stands, since its items are what is wrong.
std::string shown_value(const Json& value) {
    if (value.is_array()) {
        bool plain = std::none_of(value.begin(), value.end(),
                                  [](const Json& item) { return item.is_structured(); });
        if (!plain || value.empty()) {
            return value.empty() ? "[]" : "[…]";
        }
    }
    if (value.is_object()) {
        return "{…}";
    }
    std::string text = value.dump();
    if (value.is_array()) {
        text = "[";  // as a file writes a list: [1, 2], not dump()'s [1,2]
        for (const Json& item : value) {
            text += (text.size() > 1 ? ", " : "") + item.dump();
        }
        text += "]";
    }
    if (text.size() <= longest_shown_value) {
        return text;
    }
    std::size_t cut = longest_shown_value;
    while (cut > 0 && is_continuation_byte(text[cut])) {
        --cut;
    }
    return text.substr(0, cut) + "…";
}

// What is wrong when `key` comes twice in the object at `depth` (1 the top) that the keys of
// `path` lead to, one for each object open: a setting, a tune of "tunes" or a choice of a
// tune; empty for a key elsewhere, whose value is refused all the same.
std::string duplicate_key_text(const std::vector<std::string>& path, int depth,
                               const std::string& key) {
    if (depth == 1) {
        return "设置 " + key + " 出现了不止一次";
    }
    // Objects all the way down: no list on the way.
    if (depth != static_cast<int>(path.size()) || path[1] != tunes_key) {
        return "";
    }
    if (depth == 2) {
        return std::string(tunes_key) + " 中的乐曲 " + shown_value(Json(key)) + " 出现了不止一次";
    }
    if (depth == 3) {
        return std::string(tunes_key) + " 中 " + shown_value(Json(path[2])) + " 的设置 " + key +
               " 出现了不止一次";
    }
    return "";
}

// Parses the text as JSON; says in `duplicate` what is wrong when a key comes twice in the
// top object, in "tunes" or in one of its tunes (the parser itself would keep only the later
// value).
Json parse_configure_text(const std::string& text, std::string& duplicate) {
    std::vector<std::set<std::string>> seen;  // the keys of each object open
    std::vector<std::string> path;            // the key that led to each object open
    std::string last_key;
    auto note_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
            seen.emplace_back();
            path.push_back(last_key);
        } else if (event == Json::parse_event_t::object_end) {
            seen.pop_back();
            path.pop_back();
        } else if (event == Json::parse_event_t::key) {
            last_key = parsed.get<std::string>();
            if (!seen.back().insert(last_key).second && duplicate.empty()) {
                duplicate = duplicate_key_text(path, depth, last_key);
            }
        }
        return true;
    };
    try {
        return Json::parse(text, note_keys);
    } catch (const Json::parse_error& error) {
        // `byte` counts from 1 and stands one past the end when the text ends too early.
        if (error.byte == 0 || error.byte > text.size()) {
            fail_content("不是完整的 JSON，文本在文件末尾意外结束");
        }
        fail_content(line_and_column(text, error.byte - 1) + "不是有效的 JSON");
    } catch (const Json::exception&) {
        fail_content("不是有效的 JSON，其中的数字太大");
    }
}

// The value as a whole number, or nothing for 1.5, true, "1" and the like.
std::optional<std::int64_t> integer_of(const Json& value) {
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// The list's items as whole numbers, or nothing when it is no list or holds anything else.
std::optional<std::vector<std::int64_t>> integers_of(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::int64_t> items;
    for (const Json& item : value) {
        std::optional<std::int64_t> number = integer_of(item);
        if (!number) {
            return std::nullopt;
        }
        items.push_back(*number);
    }
    return items;
}

// Puts `value` under `key` when `attr` allows it; false when it does not.
bool put_value(ConfigureRecord& record, const std::string& key, const ConfigureAttr& attr,
               const Json& value) {
    switch (attr.mode) {
        case ConfigureAttr::Mode::list_mode: {
            std::optional<std::vector<std::int64_t>> items = integers_of(value);
            if (!items || !configure_list_allowed(attr, *items)) {
                return false;
            }
            record.set_list(key, std::vector<int>(items->begin(), items->end()));
            return true;
        }
        case ConfigureAttr::Mode::text_mode:
        case ConfigureAttr::Mode::modifiers_mode:
            if (!value.is_string() || !configure_text_allowed(attr, value.get<std::string>())) {
                return false;
            }
            record.set_text(key, value.get<std::string>());
            return true;
        default: {
            std::optional<std::int64_t> number = integer_of(value);
            if (!number || !configure_value_allowed(attr, *number)) {
                return false;
            }
            record[key] = static_cast<std::int32_t>(*number);
            return true;
        }
    }
}

// The "tunes" member from `value`: each tune's file name with its own choices, each allowed as
// the setting of its name. Throws SettingsError naming the tune and what is wrong.
TuneTable tunes_of(const Json& value) {
    const std::string tunes_name(tunes_key);
    if (!value.is_object()) {
        fail_content(tunes_name + " 的值 " + shown_value(value) +
                     " 无效（允许 以文件名为键、各曲设置为值的 JSON 对象，如 "
                     "{\"a.mid\": {\"tracks\": [2], \"transpose\": -2}}）");
    }
    std::string choice_keys;
    for (std::string_view key : tune_choice_keys) {
        choice_keys += (choice_keys.empty() ? "" : "、") + std::string(key);
    }
    TuneTable tunes;
    for (const auto& [name, choices] : value.items()) {
        const std::string in_tune = tunes_name + " 中 " + shown_value(Json(name));
        if (!choices.is_object()) {
            fail_content(in_tune + " 的值 " + shown_value(choices) +
                         " 无效（允许 JSON 对象，如 {\"tracks\": [2], \"transpose\": -2}）");
        }
        TuneChoices record;
        for (const auto& [key, choice] : choices.items()) {
            if (!is_tune_choice_key(key)) {
                fail_content(in_tune + " 的设置 " + shown_value(Json(key)) +
                             " 不能按乐曲设定（可按乐曲设定的：" + choice_keys + "）");
            }
            const ConfigureAttr& attr = *find_configure_attr(key);
            if (!put_value(record, key, attr, choice)) {
                fail_content(in_tune + " 的 " + key + " 的值 " + shown_value(choice) +
                             " 无效（允许 " + allowed_values_text(attr) + "）");
            }
        }
        tunes.emplace_back(name, std::move(record));
    }
    return tunes;
}

std::string known_keys() {
    std::string keys;
    for (const ConfigureAttr& attr : configure_attr) {
        keys += (keys.empty() ? "" : "、") + std::string(attr.key);
    }
    for (const ConfigureAttr& attr : optional_configure_attr) {
        keys += "、" + std::string(attr.key);
    }
    return keys + "、" + std::string(tunes_key);
}

// `text` as a JSON string in pure ASCII: every other character escaped as \uXXXX.
std::string ascii_json_text(const std::string& text) {
    return Json(text).dump(-1, ' ', /*ensure_ascii=*/true);
}

std::string value_file_text(const ConfigureValue& value) {
    switch (value.kind) {
        case ConfigureValue::Kind::number:
            return std::to_string(value.number);
        case ConfigureValue::Kind::list: {
            std::string text = "[";
            for (int item : value.list) {
                text += (text.size() > 1 ? ", " : "") + std::to_string(item);
            }
            return text + "]";
        }
        case ConfigureValue::Kind::tunes: {
            std::string text = "{";
            for (const auto& [name, choices] : value.tunes) {
                text += (text.size() > 1 ? ", " : "") + ascii_json_text(name) + ": " +
                        configure_file_text(choices);
            }
            return text + "}";
        }
        case ConfigureValue::Kind::text:
            break;
    }
    return ascii_json_text(value.text);
}

}  // namespace

bool configure_file_exists() {
    std::error_code error;
    fs::file_status status = fs::symlink_status(configure_file_name, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return true;  // something stands there; reading it will say what is wrong
    }
    return fs::exists(status);
}

ConfigureRecord load_configure_file() {
    return configure_record_from_text(read_configure_bytes());
}

ConfigureRecord configure_record_from_text(const std::string& file_text) {
    // Older editors begin UTF-8 with a byte-order mark; it is no part of the text.
    const std::string_view byte_order_mark = "\xEF\xBB\xBF";
    const bool marked = file_text.compare(0, byte_order_mark.size(), byte_order_mark) == 0;
    const std::string text = marked ? file_text.substr(byte_order_mark.size()) : file_text;
    if (text.empty()) {
        fail_content("文件是空的，应是一个 JSON 对象");
    }
    if (std::optional<std::size_t> bad = first_invalid_utf8_byte(text)) {
        fail_content(line_and_column(text, *bad) + "不是有效的 UTF-8 文本，请以 UTF-8 保存");
    }
    std::string duplicate;
    const Json json = parse_configure_text(text, duplicate);
    if (!json.is_object()) {
        fail_content("最外层应是一个 JSON 对象 {…}，而不是" + json_type_name(json));
    }
    if (!duplicate.empty()) {
        fail_content(duplicate);
    }
    ConfigureRecord record;
    for (const auto& [key, value] : json.items()) {
        if (key == tunes_key) {
            record.set_tunes(key, tunes_of(value));
            continue;
        }
        const ConfigureAttr* attr = find_configure_attr(key);
        if (attr == nullptr) {
            fail_content("未知的设置 " + shown_value(Json(key)) + "（可用的设置：" + known_keys() +
                         "）");
        }
        if (!put_value(record, key, *attr, value)) {
            fail_content(key + " 的值 " + shown_value(value) + " 无效（允许 " +
                         allowed_values_text(*attr) + "）");
        }
    }
    return record;
}

std::string configure_file_text(const ConfigureRecord& record) {
    std::string text = "{";
    for (const auto& [key, value] : record) {
        if (text.size() > 1) {
            text += ", ";
        }
        text += "\"" + key + "\": " + value_file_text(value);
    }
    return text + "}";
}

void set_file_replacement(FileReplacement* replacement) {
    handed_file_replacement.store(replacement);
}

void write_configure_file(const ConfigureRecord& record) {
    FileReplacement* replacement = handed_file_replacement.load();
    system_types::Outcome saved =
        replacement != nullptr
            ? replacement->replace_file(configure_file_name, configure_file_text(record))
            : system_types::Failure{"没有交给核心的文件替换（set_file_replacement）"};
    if (!saved.ok()) {
        throw SettingsError("配置文件 " + shown_file_name() + " 无法保存：" + saved.reason());
    }
}

}  // namespace velmora
