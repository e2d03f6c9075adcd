#include <optional>
#include <string>

#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_values.h"
#include "velmora/core/text/answers.h"
#include "velmora/core/text/console_text.h"

namespace velmora {
namespace {

// The value that `answer` gives for `attr`: the default for an empty answer, the number for
// an allowed number, or nothing for a format error.
std::optional<std::int32_t> judge_answer(const ConfigureAttr& attr, const std::string& answer) {
    if (answer.empty()) {
        return attr.default_value;
    }
    std::optional<std::int32_t> number = parse_setting_number(answer);
    if (!number || !configure_value_allowed(attr, *number)) {
        return std::nullopt;
    }
    return number;
}

// The setting's block up to its prompt: an empty line, the question, the options.
void print_question(const ConfigureAttr& attr) {
    print_line("");
    if (attr.mode == ConfigureAttr::Mode::int_mode) {
        print_line(attr.set_tip);
        return;
    }
    print_line(std::string(attr.set_tip) + "（直接回车则为选项" +
               std::to_string(attr.default_value) + "）");
    for (std::size_t number = 0; number < attr.option.size(); ++number) {
        print_line(std::to_string(number) + "：" + std::string(attr.option[number]));
    }
}

// Ctrl+C in the middle of the dialogue ends the program at once; while the dialogue runs, the
// program says first that the settings were not saved, as for an input that has ended.
class InterruptNotice {
public:
    InterruptNotice() {
        set_interrupt_notice([] {
            print_line("");  // the prompt's line may be left open
            print_error_line("创建新配置中断：用户中断，配置文件未保存");
        });
    }
    ~InterruptNotice() { set_interrupt_notice({}); }
    InterruptNotice(const InterruptNotice&) = delete;
    InterruptNotice& operator=(const InterruptNotice&) = delete;
};

std::string_view prompt_of(const ConfigureAttr& attr) {
    return attr.mode == ConfigureAttr::Mode::int_mode ? "请输入（整数或置空）："
                                                      : "请输入（选项的序号或置空）：";
}

// Asks for one setting until it is answered. Gives nothing, having printed "ERR", when the
// process lacks a standard stream; throws SettingsError when the input ends.
std::optional<std::int32_t> ask(const ConfigureAttr& attr) {
    for (;;) {
        print_question(attr);
        if (!standard_streams_present()) {
            print_line("ERR");
            return std::nullopt;
        }
        print_text(prompt_of(attr));
        system_types::Result<system_types::ConsoleLine> answer = read_line();
        if (answer.ok() && answer->status == system_types::ReadStatus::no_stream) {
            print_line("ERR");
            return std::nullopt;
        }
        if (!answer.ok() || answer->status == system_types::ReadStatus::end_of_input) {
            print_line("");  // the prompt's line is left open
            throw SettingsError("创建新配置中断：" +
                                (answer.ok() ? "标准输入已结束" : answer.reason()) +
                                "，配置文件未保存");
        }
        if (std::optional<std::int32_t> value = judge_answer(attr, answer->text)) {
            return value;
        }
        print_line("格式错误，请重新输入");
    }
}

}  // namespace

void set_configure() {
    InterruptNotice interrupted_says_so;
    print_split_line();
    print_line("创建新配置：");
    for (const ConfigureAttr& attr : configure_attr) {
        if (std::optional<std::int32_t> value = ask(attr)) {
            configure[std::string(attr.key)] = *value;
        }
    }
}

}  // namespace velmora
