// Console lines as the programs print and read them: UTF-8 text on the standard streams.
#pragma once

#include <string>
#include <string_view>

#include "velmora/platform/console_io.h"

namespace velmora {

// Prints `text` and a line break on the standard output.
void print_line(std::string_view text);
// Prints `text` without a line break, for an answer typed on the same line.
void print_prompt(std::string_view text);
// Prints `text` and a line break on the standard error.
void print_error_line(std::string_view text);
// Reads one line of the standard input, without its line end; fails with what went wrong when
// the input could not be read.
platform::Result<platform::ConsoleLine> read_line();

}  // namespace velmora
