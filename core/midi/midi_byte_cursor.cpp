/*
 * Builds the reader's error texts in Chinese and throws them as MidiFileError: a hex byte offset,
 * wrapped by the cursor's region as a header or a numbered-track place, then the description of
 * what is wrong.
 */
#include "midi_byte_cursor.h"

#include <string>

namespace velmora::midi_detail {

std::string hex_text(std::uint64_t value, int min_digits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Digits are prepended from the lowest up, and zeros pad up to min_digits: 0x7F with
    // min_digits 4 gives "0x007F", and 0 gives "0x0".
    for (int written = 0; value != 0 || written < min_digits; ++written) {
        hex.insert(hex.begin(), digits[value % 16]);
        value /= 16;
    }
    return "0x" + hex;
}

std::string describe_malformed(Region region, int track, std::size_t offset,
                               std::string_view what) {
    std::string where = "字节偏移 " + hex_text(offset);
    switch (region) {
        case Region::header:
            where = "文件头（" + where + "）";
            break;
        case Region::track:
            where = "第 " + std::to_string(track) + " 条音轨（" + where + "）";
            break;
        // Between chunks the bare offset stands as the place.
        case Region::between_chunks:
            break;
    }
    return "MIDI 文件格式错误：" + where + "：" + std::string(what);
}

void ByteCursor::fail_at(std::size_t offset, std::string_view what) const {
    throw MidiFileError(describe_malformed(region_, track_, offset, what));
}

void ByteCursor::fail_truncated() const {
    // fail_at never returns, so no case falls through; between_chunks breaks out to the
    // chunk-header text below.
    switch (region_) {
        case Region::header:
            fail_at(offset(), "文件头不完整，文件在此结束");
        case Region::track:
            fail_at(offset(), "事件不完整，音轨块在此结束");
        case Region::between_chunks:
            break;
    }
    fail_at(offset(), "块头不完整，文件在此结束");
}

}  // namespace velmora::midi_detail
