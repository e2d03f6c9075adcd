#include "velmora/core/text/console_text.h"

#include "velmora/core/system/system_hooks.h"

namespace velmora {
namespace {

// The bytes of the line that print_in_place keeps up to date; 0 while none is open.
std::size_t open_line_bytes = 0;

// Ends the line that print_in_place left open, so that what follows starts a line of its own.
void close_open_line() {
    if (open_line_bytes != 0) {
        open_line_bytes = 0;
        system_hooks().write_stdout("\n");
    }
}

}  // namespace

void print_line(std::string_view text) {
    close_open_line();
    std::string line(text);
    line.push_back('\n');
    system_hooks().write_stdout(line);
}

void print_prompt(std::string_view text) {
    close_open_line();
    system_hooks().write_stdout(text);
}

void print_error_line(std::string_view text) {
    close_open_line();
    std::string line(text);
    line.push_back('\n');
    system_hooks().write_stderr(line);
}

void print_in_place(std::string_view text) {
    std::string line = "\r" + std::string(text);
    // Blanks over what a longer line before it left on the screen.
    if (text.size() < open_line_bytes) {
        line.append(open_line_bytes - text.size(), ' ');
    }
    open_line_bytes = text.empty() ? 1 : text.size();
    system_hooks().write_stdout(line);
}

void end_line_in_place() {
    close_open_line();
}

platform::Result<platform::ConsoleLine> read_line() {
    return system_hooks().read_stdin_line();
}

bool standard_streams_present() {
    return system_hooks().standard_streams_present();
}

void set_interrupt_notice(std::function<void()> notice) {
    system_hooks().set_interrupt_notice(std::move(notice));
}

}  // namespace velmora
