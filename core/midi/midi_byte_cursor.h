// A bounded read position inside the bytes of a MIDI file, and the error that says where
// a read went wrong. Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velmora/core/midi/midi_file.h"

namespace velmora::midi_detail {

// Where a cursor reads, for error texts.
enum class Region { header, between_chunks, track };

// "0x" and `value` in upper-case hex digits, at least `min_digits` of them: "0x7F", "0x1A2B".
// The reader's error texts write byte offsets and byte values so.
std::string hex_text(std::uint64_t value, int min_digits = 1);

// The description of a malformed file: "MIDI 文件格式错误：" + where + "：" + what. `track` counts
// from 1 and is read only for Region::track; `offset` counts bytes from the start of the file.
std::string describe_malformed(Region region, int track, std::size_t offset, std::string_view what);

class ByteCursor {
public:
    // Reads [at, end) of a file that begins at `file_begin`.
    ByteCursor(const std::uint8_t* file_begin, const std::uint8_t* at, const std::uint8_t* end,
               Region region, int track = 0)
        : file_begin_(file_begin), at_(at), end_(end), region_(region), track_(track) {}

    // Bytes from the start of the file to the read position.
    std::size_t offset() const { return static_cast<std::size_t>(at_ - file_begin_); }
    std::size_t bytes_left() const { return static_cast<std::size_t>(end_ - at_); }
    bool at_end() const { return at_ == end_; }
    const std::uint8_t* position() const { return at_; }

    std::uint8_t read_byte() {
        if (at_ == end_) {
            fail_truncated();
        }
        return *at_++;
    }

    // A big-endian unsigned number of `size` bytes (at most 4).
    std::uint32_t read_big_endian(int size) {
        if (bytes_left() < static_cast<std::size_t>(size)) {
            fail_truncated();
        }
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            value = (value << 8) | *at_++;
        }
        return value;
    }

    // A variable-length quantity: 7 bits a byte, high bit set on every byte but the last, at
    // most 4 bytes (so at most 0x0FFFFFFF).
    std::uint32_t read_variable_length() {
        if (at_ != end_ && *at_ < 0x80) {
            return *at_++;  // most delta times fit one byte
        }
        const std::size_t start = offset();
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t byte = read_byte();
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80u) == 0) {
                return value;
            }
        }
        fail_at(start, "可变长度数值超过 4 字节");
    }

    void skip(std::size_t count) {
        if (bytes_left() < count) {
            fail_truncated();
        }
        at_ += count;
    }

    // Throws the MidiFileError of `what` at `offset`; out of line, so that the reading loops
    // around it carry none of its string work.
    [[noreturn]] void fail_at(std::size_t offset, std::string_view what) const;
    [[noreturn]] void fail_truncated() const;

private:
    const std::uint8_t* file_begin_;
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    Region region_;
    int track_;
};

}  // namespace velmora::midi_detail
