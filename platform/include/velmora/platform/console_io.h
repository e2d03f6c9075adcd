// The process's standard streams as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace velmora::platform {

// Writes UTF-8 text to the standard output as it stands (no line break added) and flushes it.
// Without a standard output the text goes nowhere, which is no failure.
void write_stdout(std::string_view utf8);

// The same for the standard error.
void write_stderr(std::string_view utf8);

enum class ReadStatus {
    line,          // `text` holds the line, without its line end
    end_of_input,  // the input has ended (or could not be read: `error` says why)
    no_stream,     // the process lacks a standard input, output or error
};

struct ConsoleLine {
    ReadStatus status;
    std::string text;   // UTF-8
    std::string error;  // what failed, for end_of_input caused by a read error
};

// Reads one line of the standard input as UTF-8.
ConsoleLine read_stdin_line();

// True when the process has all three standard streams.
bool standard_streams_present();

}  // namespace velmora::platform
