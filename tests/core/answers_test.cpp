#include "velmora/core/text/answers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

struct MenuCase {
    std::string answer;
    std::optional<std::int64_t> expected;
};

TEST(MenuNumber, AcceptsWhatUsersTypeAndRejectsTheRest) {
    const MenuCase cases[] = {
        {"2", 2},
        {"  2  ", 2},
        {"\t2\r", 2},
        {"\u30002\u3000", 2},  // ideographic spaces
        {"+2", 2},
        {"-1", -1},
        {"\uFF12", 2},  // full-width two
        {"\u0662", 2},  // Arabic-Indic two
        {"0012", 12},
        {"9223372036854775807", 9223372036854775807LL},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2.0", std::nullopt},
        {"2a", std::nullopt},
        {"- 1", std::nullopt},
        {"+", std::nullopt},
        {"++2", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"\xFF", std::nullopt},  // not UTF-8
    };
    for (const MenuCase& c : cases) {
        EXPECT_EQ(parse_menu_number(c.answer), c.expected) << "answer: \"" << c.answer << "\"";
    }
}

struct SettingCase {
    std::string answer;
    std::optional<std::int32_t> expected;
};

TEST(SettingNumber, AcceptsDigitsOnly) {
    const SettingCase cases[] = {
        {"4", 4},
        {"02", 2},
        {"\uFF14", 4},
        {"100", 100},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {" 4", std::nullopt},
        {"4 ", std::nullopt},
        {"+4", std::nullopt},
        {"4.0", std::nullopt},
    };
    for (const SettingCase& c : cases) {
        EXPECT_EQ(parse_setting_number(c.answer), c.expected) << "answer: \"" << c.answer << "\"";
    }
}

}  // namespace
}  // namespace velmora
