// A program of ours run as a child process, driven through its standard streams (POSIX).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

struct ChildOptions {
    std::filesystem::path working_directory;
    // Environment entries to set (an empty value removes the variable).
    std::map<std::string, std::string> environment;
    bool close_stdin = false;            // start without any standard input at all
    bool close_stdout = false;           // the same for the standard output
    bool close_stderr = false;           // and for the standard error
    std::vector<std::string> arguments;  // after the program's own name
};

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const ChildOptions& options);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void write_stdin(std::string_view text);
    void close_stdin();

    // Reads the standard output until `text` has appeared `occurrences` times in all output
    // so far, the child closes it, or `timeout` passes. Gives true when the text appeared.
    bool wait_for_output(std::string_view text, int occurrences = 1,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::string& output() const { return stdout_; }
    // Drains the standard error without waiting.
    const std::string& error_output();

    // Waits for the child to end by itself; gives its exit status, or -signal when a signal
    // ended it, or nothing on timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Sends `signal` and waits for the end; gives the status as wait_exit does.
    std::optional<int> stop(int signal);

    pid_t pid() const { return pid_; }

private:
    void read_available(int fd, std::string& into, int timeout_ms);

    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
    std::string stdout_;
    std::string stderr_;
    std::optional<int> status_;
};

// Counts non-overlapping occurrences of `needle` in `haystack`.
int count_of(std::string_view haystack, std::string_view needle);

// A fresh empty folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace velmora::testing
