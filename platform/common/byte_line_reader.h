// One console line put together from bytes read one at a time, for input that is a pipe or a
// file: reading no further than the line end leaves the rest of the stream to a later reader.
#pragma once

#include <string>
#include <utility>

#include "velmora/platform/console_io.h"
#include "velmora/system_types/outcome.h"

namespace velmora::platform::detail {

enum class ByteRead { byte, end };

// Reads bytes through `read_byte(char& byte)`, which gives a Result<ByteRead>, up to a line
// end ("\n", with a "\r" before it dropped). A last line without its line end counts as a
// line; a byte that could not be read fails the line with read_byte's reason.
template <typename ReadByte>
system_types::Result<system_types::ConsoleLine> read_line_from_bytes(ReadByte&& read_byte) {
    std::string line;
    for (;;) {
        char byte = 0;
        system_types::Result<ByteRead> result = read_byte(byte);
        if (!result.ok()) {
            return result.failure();
        }
        if (*result == ByteRead::end) {
            if (line.empty()) {
                return system_types::ConsoleLine{system_types::ReadStatus::end_of_input, {}};
            }
            break;
        }
        if (byte == '\n') {
            break;
        }
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return system_types::ConsoleLine{system_types::ReadStatus::line, std::move(line)};
}

}  // namespace velmora::platform::detail
