#include "jack_server.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmora::testing {

namespace {

// jackd keeps a registry of at most 8 servers and gives a slot back only to a server of the
// same name: names from a small fixed set let a later run reclaim what a killed run left.
constexpr int server_names = 8;

bool server_answers(const std::string& name) {
    ChildOptions options;
    options.close_stdin = true;
    options.arguments = {"--server", name, "--check"};
    ChildProcess check(JACK_WAIT_PATH, options);
    // Its status is 0 either way; it says "running" or "not running".
    return check.wait_exit(std::chrono::seconds(5)) == 0 && check.output() == "running\n";
}

// Waits until no other test run on the machine has a server of ours running, and claims that
// for this process: a lock on a file, which the system lets go when the process ends, however
// it ends. Gives the file's descriptor. Without the claim, a server that another run started
// under a name would answer for the one that this run failed to start under it.
int claim_the_test_server() {
    const std::string path = "/tmp/velmora-test-jack.claim";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // made by another user
    }
    if (fd < 0) {
        throw std::runtime_error("cannot open " + path + " to wait for other test runs' JACK");
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            throw std::runtime_error("cannot lock " + path + " to wait for other test runs' JACK");
        }
    }
    return fd;
}

}  // namespace

JackServer::JackServer() : claim_(claim_the_test_server()) {
    for (int slot = 0; slot < server_names && !jackd_; ++slot) {
        std::string name = "velmora-test-" + std::to_string(slot);
        if (server_answers(name)) {
            continue;  // a server that a run without the claim started
        }
        ChildOptions options;
        options.close_stdin = true;
        options.environment["JACK_NO_AUDIO_RESERVATION"] = "1";
        // The dummy driver reports every late cycle to a file that nobody reads (a pipe that
        // nobody reads would fill and stop the server). No realtime scheduling: a CI machine
        // may not grant it, and the tests time nothing.
        log_ = std::make_unique<TemporaryFolder>();
        options.arguments = {"-c",
                             "exec \"$0\" --no-realtime --name \"$1\" -d dummy -p 256 >\"$2\" 2>&1",
                             JACKD_PATH, name, (log_->path() / "jackd.log").string()};
        auto jackd = std::make_unique<ChildProcess>("/bin/sh", options);
        for (int tries = 0; tries < 100; ++tries) {
            if (jackd->wait_exit(std::chrono::milliseconds(100))) {
                break;  // that name is taken by a server that runs: the next one
            }
            if (server_answers(name)) {
                name_ = name;
                jackd_ = std::move(jackd);
                break;
            }
        }
    }
    if (!jackd_) {
        ::close(claim_);
        throw std::runtime_error("no JACK server could be started (" + std::string(JACKD_PATH) +
                                 " -d dummy)");
    }
    ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
}

bool JackServer::wait_until_no_client(const std::string& client,
                                      std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        ChildOptions options;
        options.close_stdin = true;
        ChildProcess listing(JACK_LSP_PATH, options);
        if (listing.wait_exit(std::chrono::seconds(5)) == 0 &&
            ("\n" + listing.output()).find("\n" + client) == std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

JackServer::~JackServer() {
    ::unsetenv("JACK_DEFAULT_SERVER");
    static_cast<void>(jackd_->stop(SIGTERM));
    ::close(claim_);
}

JackKeyboard::JackKeyboard(const std::string& client) {
    // A client that has just ended may still hold its name at the server for a moment; a new
    // one under that name would be renamed.
    static int made = 0;
    client_ = client + "-" + std::to_string(++made);
    ChildOptions options;
    options.arguments = {client_, "keys"};
    sender_ = std::make_unique<ChildProcess>(MIDI_SENDER_PATH, options);
    if (!sender_->wait_for_output("ready\n")) {
        throw std::runtime_error("the MIDI keyboard did not start: " + sender_->output() +
                                 sender_->error_output());
    }
}

void JackKeyboard::send(const std::vector<unsigned>& bytes) {
    std::string line;
    for (unsigned byte : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        line += hex;
    }
    sender_->write_stdin(line + "\n");
    if (!sender_->wait_for_output("sent ", ++sent_)) {
        throw std::runtime_error("the MIDI keyboard did not send: " + sender_->error_output());
    }
}

bool JackKeyboard::wait_until_connected(std::chrono::milliseconds timeout) const {
    // jack_lsp -c names the port, then each port it is connected to on a line that begins
    // with blanks.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        ChildOptions options;
        options.close_stdin = true;
        options.arguments = {"-c", port_name()};
        ChildProcess listing(JACK_LSP_PATH, options);
        if (listing.wait_exit(std::chrono::seconds(5)) == 0 &&
            listing.output().find("\n   ") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void JackKeyboard::close_port() {
    sender_->write_stdin("close\n");
    if (!sender_->wait_for_output("closed\n")) {
        throw std::runtime_error("the MIDI keyboard did not close: " + sender_->error_output());
    }
}

}  // namespace velmora::testing
