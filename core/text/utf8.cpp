#include "velmora/core/text/utf8.h"

namespace velmora {
namespace {

// Reads the character that begins at byte `at` into `code`; gives its length in bytes, or 0
// when no well-formed character begins there.
std::size_t read_character(std::string_view text, std::size_t at, char32_t& code) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // The second byte's range narrows after E0 (overlong), ED (surrogates), F0 (overlong) and
    // F4 (above U+10FFFF).
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[at + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return length;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8_byte(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        std::size_t length = read_character(text, at, code);
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t code = 0;
        std::size_t length = read_character(text, at, code);
        if (length == 0) {
            return std::nullopt;
        }
        out.push_back(code);
        at += length;
    }
    return out;
}

}  // namespace velmora
