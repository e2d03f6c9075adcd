/*
 * Starts a program with posix_spawn, with its three standard streams wired to pipes unless the
 * options close them, and gathers what it writes into two strings. Reading is polled:
 * wait_for_output, wait_exit and error_output each pull whatever is ready, in chunks of up to 4096
 * bytes, so output builds up only while one of them is called. The exit status is kept in status_
 * once waitpid reports it, and stop and the destructor test it so that a child already reaped is
 * never signalled. The file also holds small helpers for tests: counting a text, a temporary
 * folder, and reading and writing whole files.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

// The process's own environment, the base that child_environment copies.
extern char** environ;

namespace velmora::testing {
namespace {

// posix_spawn and its file-action calls return an error number instead of setting errno, so any
// nonzero result is put into the message.
void check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
    }
}

// Builds NAME=value strings from the parent's entries, then the changes, where an empty value
// erases the name. Because a map keys them, the result is sorted by name with each name once, and
// entries without '=' are dropped.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) {
            entries[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            entries.erase(name);
        } else {
            entries[name] = value;
        }
    }
    std::vector<std::string> flat;
    for (const auto& [name, value] : entries) {
        flat.push_back(name + "=" + value);
    }
    return flat;
}

// Folds a waitpid status into one int: the exit code when the child exited, else the negated
// signal number, so SIGKILL gives -9.
int decode_status(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const ChildOptions& options) {
    // Index 0 is each pipe's read end and index 1 its write end. O_CLOEXEC keeps the parent's ends
    // out of the child, while the dup2 copies made onto 0, 1 and 2 do not carry the flag.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    // With close_stdin the child starts with no descriptor 0 at all, not with an empty pipe.
    if (options.close_stdin) {
        posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    }
    if (options.close_stdout) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    if (options.close_stderr) {
        posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    }
    // The directory changes in the child only; the parent's working folder stays as it was.
    if (!options.working_directory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
    }
    std::vector<std::string> environment = child_environment(options.environment);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // posix_spawn takes arrays of non-const char*, so the path and arguments are copied into
    // strings that live past the call. argv[0] is the program path.
    std::string program_text = program.string();
    std::vector<std::string> words = options.arguments;
    std::vector<char*> argv{program_text.data()};
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int spawned =
        posix_spawn(&pid_, program_text.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's pipe ends are closed in the parent right after the spawn. If the parent kept the
    // write ends of out and err open, its reads would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    check(spawned, "posix_spawn");
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    stderr_fd_ = err[0];
    // With no stdin in the child, the parent's write end of the unused pipe is closed at once.
    if (options.close_stdin) {
        close_stdin();
    }
}

// A child still running is killed and reaped through stop, which waits up to its default 20 s. A
// set status_ means it was already reaped, so its pid is not signalled again.
ChildProcess::~ChildProcess() {
    if (!status_) {
        stop(SIGKILL);
    }
    close_stdin();
    if (stdout_fd_ >= 0) {
        ::close(stdout_fd_);
    }
    if (stderr_fd_ >= 0) {
        ::close(stderr_fd_);
    }
}

// write may take fewer bytes than asked, so the loop goes on until all are sent. It retries on
// EINTR and blocks while the pipe is full.
void ChildProcess::write_stdin(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(stdin_fd_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("writing to the child's input failed");
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Setting the descriptor to -1 makes later calls, such as the destructor's, do nothing. Closing it
// gives the child end of file.
void ChildProcess::close_stdin() {
    if (stdin_fd_ >= 0) {
        ::close(stdin_fd_);
        stdin_fd_ = -1;
    }
}

// Waits up to timeout_ms for data, where 0 only checks, then does at most one read. It returns
// quietly on a timeout, poll failure, end of file or read error, so callers loop. A descriptor of
// -1 is skipped.
void ChildProcess::read_available(int fd, std::string& into, int timeout_ms) {
    if (fd < 0) {
        return;
    }
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, timeout_ms) <= 0) {
        return;
    }
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

// The count covers all of stdout_ so far, text read by earlier calls included, so a second wait
// for the same text with one occurrence returns at once. Each pass waits at most 100 ms on stdout
// and also takes one chunk of stderr without waiting.
bool ChildProcess::wait_for_output(std::string_view text, int occurrences,
                                   std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (count_of(stdout_, text) < occurrences) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        std::size_t before = stdout_.size();
        read_available(stdout_fd_, stdout_, static_cast<int>(std::min<long>(left.count(), 100)));
        read_available(stderr_fd_, stderr_, 0);
        // When nothing came, a hang-up with no data pending means the write end is closed, so it
        // gives false early instead of waiting out the timeout.
        if (stdout_.size() == before) {
            pollfd probe{stdout_fd_, POLLIN, 0};
            if (::poll(&probe, 1, 0) > 0 && (probe.revents & POLLHUP) &&
                !(probe.revents & POLLIN)) {
                return false;  // the child closed its output
            }
        }
    }
    return true;
}

const std::string& ChildProcess::error_output() {
    // before starts at the largest size_t so the loop runs at least once. It stops at the first
    // pass that adds nothing.
    for (std::size_t before = ~std::size_t{0}; before != stderr_.size();) {
        before = stderr_.size();
        read_available(stderr_fd_, stderr_, 0);
    }
    return stderr_;
}

// Polls waitpid with WNOHANG and reads both streams between tries, so a child writing into a full
// pipe can still go on to its end. On timeout the child keeps running and status_ stays empty.
std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            status_ = decode_status(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        read_available(stdout_fd_, stdout_, 10);
        read_available(stderr_fd_, stderr_, 0);
    }
    // Once the child has ended, what is left in the stdout pipe is read until a pass adds nothing.
    for (std::size_t before = ~std::size_t{0}; before != stdout_.size();) {
        before = stdout_.size();
        read_available(stdout_fd_, stdout_, 0);
    }
    error_output();
    return status_;
}

// The signal is sent only while the child is not yet reaped. A child that survives it for 20 s
// gives nothing.
std::optional<int> ChildProcess::stop(int signal) {
    if (!status_) {
        ::kill(pid_, signal);
    }
    return wait_exit();
}

// The search goes on from the end of each match, so matches never overlap: "aa" in "aaaa" counts
// 2, not 3.
int count_of(std::string_view haystack, std::string_view needle) {
    // An empty text stands everywhere; counting it would not end.
    if (needle.empty()) {
        // With the largest int, wait_for_output on an empty text returns true at once.
        return std::numeric_limits<int>::max();
    }
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X's in place with a unique suffix and creates the folder with mode
    // 0700.
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both the open and the write, and either failure throws with the
    // path.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace velmora::testing
