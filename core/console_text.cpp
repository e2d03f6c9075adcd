/*
 * Routes console output and input through system_hooks(): print_line and print_error_line append
 * the line break so that each line is a single write, print_prompt writes as is, and reads pass
 * straight through.
 */
#include "console_text.h"

#include "system_hooks.h"

namespace velmora {

void print_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    system_hooks().write_stdout(line);
}

void print_prompt(std::string_view text) {
    system_hooks().write_stdout(text);
}

void print_error_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    system_hooks().write_stderr(line);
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
