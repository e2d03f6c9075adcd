// Console lines as the programs print and read them: UTF-8 text on the standard streams.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "velmora/system_types/console_line.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

// Prints `text` and a line break on the standard output. This and the other prints first end
// a line that print_in_place left open.
void print_line(std::string_view text);
// Prints `text` without a line break, for an answer typed on the same line.
void print_prompt(std::string_view text);
// Prints `text` and a line break on the standard error.
void print_error_line(std::string_view text);
// Shows `text` in place of the line shown last by this function, on a terminal: a carriage
// return, the text, and no line break until the next print or end_line_in_place. Only one
// thread may use these prints while such a line is open.
void print_in_place(std::string_view text);
// Ends the line that print_in_place left open, if there is one.
void end_line_in_place();
// Reads one line of the standard input, without its line end; fails with what went wrong when
// the input could not be read.
platform::Result<platform::ConsoleLine> read_line();
// True when the process has all three standard streams.
bool standard_streams_present();
// While a notice is set, an interrupt of the program from its console (Ctrl+C, the console
// closed; on Linux SIGTERM as well) runs it, on a thread of its own, after the keys held at
// the system have been released; the process then ends as the interrupt would have ended it.
// An empty function clears it.
void set_interrupt_notice(std::function<void()> notice);

}  // namespace velmora
