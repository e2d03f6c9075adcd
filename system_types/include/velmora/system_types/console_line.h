// One line read from the standard input, as the console text of both programs reads it.
#pragma once

#include <string>

namespace velmora::system_types {

enum class ReadStatus {
    line,          // `text` holds the line, without its line end
    end_of_input,  // the input has ended
    no_stream,     // the process has no standard input
};

struct ConsoleLine {
    ReadStatus status;
    std::string text;  // UTF-8
};

}  // namespace velmora::system_types
