// Ctrl+C, kill and a closed terminal end the program at once. A key held through XTEST would
// stay down at the X server after that, and repeat, so the keys are released first. XCB may
// not be called from a signal handler: the handler only wakes a watcher thread through a pipe,
// and the watcher releases the keys and ends the process with the same signal.
//
// The same signal often comes twice (timeout(1) sends it to our process and then to its
// group; a user presses Ctrl+C again): a later one must not cut the release short. Only a
// server that does not answer may, after `release_deadline`; the key release watcher process
// then still tries on a connection of its own.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "velmora/platform/console_io.h"
#include "velmora/platform/key_input.h"
#include "xtest_key_layer.h"

namespace velmora::platform {
namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// How long the release may take before the process ends without waiting for it any more.
constexpr std::chrono::seconds release_deadline{2};

int wake_pipe[2] = {-1, -1};
std::atomic_flag ending = ATOMIC_FLAG_INIT;

std::mutex notice_mutex;
std::function<void()> interrupt_notice;  // guarded by notice_mutex

extern "C" void on_ending_signal(int signal_number) {
    // The first signal decides; the ending is under way when a later one comes.
    if (ending.test_and_set()) {
        return;
    }
    int saved_errno = errno;
    auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] ssize_t written = ::write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

[[noreturn]] void die_by(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    ::_exit(128 + signal_number);  // reached only if the signal is blocked on this thread
}

[[noreturn]] void end_with_signal(int signal_number) {
    // The release waits for the server's reply, and for the key layer's lock, which a thread
    // that is sending may hold.
    std::thread([signal_number] {
        std::this_thread::sleep_for(release_deadline);
        die_by(signal_number);
    }).detach();
    x11::XtestKeyLayer::instance().close_for_exit();
    std::function<void()> notice;
    {
        std::lock_guard lock(notice_mutex);
        notice = interrupt_notice;
    }
    if (notice) {
        notice();
    }
    die_by(signal_number);
}

void watch_for_ending_signal() {
    for (;;) {
        unsigned char byte = 0;
        ssize_t got = ::read(wake_pipe[0], &byte, 1);
        if (got == 1) {
            end_with_signal(byte);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return;
    }
}

void install_handlers() {
    // Console text goes out through write(2); a reader that has gone away must not end the
    // program with SIGPIPE, the write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    if (::pipe2(wake_pipe, O_CLOEXEC) != 0) {
        return;  // no pipe, no watcher: the signals keep their default action
    }
    ::fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
    std::thread(watch_for_ending_signal).detach();

    for (int signal_number : ending_signals) {
        struct sigaction previous {};
        ::sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;  // started under nohup or in the background: keep it ignored
        }
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace

void set_interrupt_notice(std::function<void()> notice) {
    std::lock_guard lock(notice_mutex);
    interrupt_notice = std::move(notice);
}

void release_keys_on_termination() {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
}

}  // namespace velmora::platform
