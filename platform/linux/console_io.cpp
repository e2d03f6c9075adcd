#include "velmora/platform/console_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::platform {
namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // no stream, a closed pipe: the text goes nowhere
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool fd_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

void write_stdout(std::string_view utf8) { write_all(STDOUT_FILENO, utf8); }

void write_stderr(std::string_view utf8) { write_all(STDERR_FILENO, utf8); }

bool standard_streams_present() {
    return fd_open(STDIN_FILENO) && fd_open(STDOUT_FILENO) && fd_open(STDERR_FILENO);
}

ConsoleLine read_stdin_line() {
    if (!standard_streams_present()) {
        return {ReadStatus::no_stream, {}, {}};
    }
    // Read byte by byte so that nothing after the line is taken from the stream: a later
    // reader (or another process sharing the terminal) sees the rest.
    std::string line;
    for (;;) {
        char byte = 0;
        ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return {ReadStatus::end_of_input, std::move(line),
                    std::string("标准输入读取失败：") + std::strerror(errno)};
        }
        if (got == 0) {
            if (line.empty()) {
                return {ReadStatus::end_of_input, {}, {}};
            }
            break;  // a last line without its line end
        }
        if (byte == '\n') {
            break;
        }
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return {ReadStatus::line, std::move(line), {}};
}

}  // namespace velmora::platform
