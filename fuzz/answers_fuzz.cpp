// Any bytes as an answer at either prompt. What the settings dialogue takes (digits only, 32
// bits) the file menu must take too, as the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "velmora/core/text/answers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int64_t> menu = velmora::parse_menu_number(answer);
    const std::optional<std::int32_t> setting = velmora::parse_setting_number(answer);
    if (setting && (!menu || *menu != *setting || *setting < 0)) {
        std::abort();
    }
    return 0;
}
