// The console as the core and both editions use it: UTF-8 lines printed and read on the
// standard streams that the program's main hands in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "velmora/system_types/console_line.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

// The process's standard streams, as the system offers them.
class ConsoleStreams {
public:
    virtual ~ConsoleStreams() = default;
    // UTF-8 text to the standard output or error as it stands, flushed.
    virtual void write_stdout(std::string_view utf8) = 0;
    virtual void write_stderr(std::string_view utf8) = 0;
    // One line of the standard input; fails with what went wrong.
    virtual system_types::Result<system_types::ConsoleLine> read_stdin_line() = 0;
    // Whether the process has all three standard streams; a standard input; a terminal (a
    // console on Windows) as its standard output.
    virtual bool standard_streams_present() = 0;
    virtual bool standard_input_present() = 0;
    virtual bool standard_output_is_terminal() = 0;
    // See set_interrupt_notice below.
    virtual void set_interrupt_notice(std::function<void()> notice) = 0;
};

// Hands `streams` to the console functions below for the rest of the process; null takes them
// back. Until streams are handed in, text goes nowhere, no line can be read and the process
// counts as having no standard streams.
void set_console_streams(ConsoleStreams* streams);

// Prints `text` and a line break on the standard output. This and the other prints first end
// a line that print_in_place left open.
void print_line(std::string_view text);
// Prints `text` without a line break: a prompt for an answer typed on the same line, or text
// that ends its own lines.
void print_text(std::string_view text);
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
system_types::Result<system_types::ConsoleLine> read_line();
// True when the process has all three standard streams.
bool standard_streams_present();
// True when the process has a standard input, whatever became of its output and error.
bool standard_input_present();
// True when the standard output is a terminal (a console on Windows), not a pipe or a file.
bool standard_output_is_terminal();
// While a notice is set, an interrupt of the program from its console (Ctrl+C, the console
// closed; on Linux SIGTERM as well) runs it, on a thread of its own, after the keys held at
// the system have been released; the process then ends as the interrupt would have ended it.
// An empty function clears it.
void set_interrupt_notice(std::function<void()> notice);

}  // namespace velmora
