#include "velmora/core/text/console_text.h"

#include <atomic>

namespace velmora {
namespace {

std::atomic<ConsoleStreams*> handed_streams{nullptr};

// The bytes of the line that print_in_place keeps up to date; 0 while none is open.
std::size_t open_line_bytes = 0;

void write_stdout(std::string_view text) {
    if (ConsoleStreams* streams = handed_streams.load()) {
        streams->write_stdout(text);
    }
}

// Ends the line that print_in_place left open, so that what follows starts a line of its own.
void close_open_line() {
    if (open_line_bytes != 0) {
        open_line_bytes = 0;
        write_stdout("\n");
    }
}

}  // namespace

void set_console_streams(ConsoleStreams* streams) {
    handed_streams.store(streams);
}

void print_line(std::string_view text) {
    close_open_line();
    std::string line(text);
    line.push_back('\n');
    write_stdout(line);
}

void print_text(std::string_view text) {
    close_open_line();
    write_stdout(text);
}

void print_error_line(std::string_view text) {
    close_open_line();
    std::string line(text);
    line.push_back('\n');
    if (ConsoleStreams* streams = handed_streams.load()) {
        streams->write_stderr(line);
    }
}

void print_in_place(std::string_view text) {
    std::string line = "\r" + std::string(text);
    // Blanks over what a longer line before it left on the screen.
    if (text.size() < open_line_bytes) {
        line.append(open_line_bytes - text.size(), ' ');
    }
    open_line_bytes = text.empty() ? 1 : text.size();
    write_stdout(line);
}

void end_line_in_place() {
    close_open_line();
}

system_types::Result<system_types::ConsoleLine> read_line() {
    if (ConsoleStreams* streams = handed_streams.load()) {
        return streams->read_stdin_line();
    }
    return system_types::ConsoleLine{system_types::ReadStatus::no_stream, {}};
}

bool standard_streams_present() {
    ConsoleStreams* streams = handed_streams.load();
    return streams != nullptr && streams->standard_streams_present();
}

bool standard_input_present() {
    ConsoleStreams* streams = handed_streams.load();
    return streams != nullptr && streams->standard_input_present();
}

bool standard_output_is_terminal() {
    ConsoleStreams* streams = handed_streams.load();
    return streams != nullptr && streams->standard_output_is_terminal();
}

void set_interrupt_notice(std::function<void()> notice) {
    if (ConsoleStreams* streams = handed_streams.load()) {
        streams->set_interrupt_notice(std::move(notice));
    }
}

}  // namespace velmora
