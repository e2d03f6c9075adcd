#include "console_text.h"

namespace velmora {

void print_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    platform::write_stdout(line);
}

void print_prompt(std::string_view text) {
    platform::write_stdout(text);
}

void print_error_line(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    platform::write_stderr(line);
}

platform::Result<platform::ConsoleLine> read_line() {
    return platform::read_stdin_line();
}

}  // namespace velmora
