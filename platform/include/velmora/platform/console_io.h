// The process's standard streams as UTF-8 text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "velmora/system_types/console_line.h"
#include "velmora/system_types/outcome.h"

namespace velmora::platform {

// Writes UTF-8 text to the standard output as it stands (no line break added) and flushes it.
// Without a standard output the text goes nowhere, which is no failure.
void write_stdout(std::string_view utf8);

// The same for the standard error.
void write_stderr(std::string_view utf8);

// Reads one line of the standard input as UTF-8; fails with what went wrong when the input
// could not be read. Missing output or error streams do not stop it.
system_types::Result<system_types::ConsoleLine> read_stdin_line();

// True when the process has all three standard streams.
bool standard_streams_present();

// True when the process has a standard input, whatever became of its output and error.
bool standard_input_present();

// True when the standard output is a terminal (a console on Windows), not a pipe or a file.
bool standard_output_is_terminal();

// While a notice is set, an interrupt of the program from its console (Ctrl+C, the terminal or
// console window closed; on Linux SIGTERM as well) runs it after the keys held at the system
// have been released, and the process then ends as the interrupt would have ended it. It runs
// on a thread of its own while the program's threads stand where they are. An empty function
// clears it.
void set_interrupt_notice(std::function<void()> notice);

// Before a program that stops at start ends: when its console was made for this process
// alone (on Windows, a double-click), the console would close with the process and take the
// reason with it, so this asks for Enter and waits for it. Elsewhere it does nothing.
void hold_own_console_before_exit();

}  // namespace velmora::platform
