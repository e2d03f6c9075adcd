#include "velmora/platform/console_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../common/byte_line_reader.h"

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

bool fd_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Which standard streams the process was started with. A missing one is then filled with
// /dev/null: otherwise the first file or pipe the process opens would take its number and
// pass for it (a pipe on descriptor 0 would be read as the console input).
struct StartStreams {
    bool present[3];

    StartStreams() {
        for (int fd = 0; fd < 3; ++fd) {
            present[fd] = fd_open(fd);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (!present[fd]) {
                int null = ::open("/dev/null", O_RDWR);
                if (null >= 0 && null != fd) {
                    ::dup2(null, fd);
                    ::close(null);
                }
            }
        }
    }
};

const StartStreams& start_streams() {
    static const StartStreams streams;
    return streams;
}

// Taken before main, ahead of any descriptor that the program opens.
const StartStreams& taken_at_start = start_streams();

}  // namespace

void write_stdout(std::string_view utf8) {
    write_all(STDOUT_FILENO, utf8);
}

void write_stderr(std::string_view utf8) {
    write_all(STDERR_FILENO, utf8);
}

bool standard_streams_present() {
    const StartStreams& streams = start_streams();
    return streams.present[0] && streams.present[1] && streams.present[2];
}

bool standard_input_present() {
    return start_streams().present[STDIN_FILENO];
}

bool standard_output_is_terminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

system_types::Result<system_types::ConsoleLine> read_stdin_line() {
    if (!standard_input_present()) {
        return system_types::ConsoleLine{system_types::ReadStatus::no_stream, {}};
    }
    return detail::read_line_from_bytes([](char& byte) -> system_types::Result<detail::ByteRead> {
        for (;;) {
            ssize_t got = ::read(STDIN_FILENO, &byte, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return system_types::Failure{std::string("标准输入读取失败：") +
                                             std::strerror(errno)};
            }
            return got == 0 ? detail::ByteRead::end : detail::ByteRead::byte;
        }
    });
}

// A terminal outlives the program that runs in it: what was printed stays readable.
void hold_own_console_before_exit() {}

}  // namespace velmora::platform
