// What the core needs of the operating system. The core includes no platform header and links
// no platform code: each program's main installs these hooks first thing (the start-up
// library's install_platform_hooks hands over the platform layer), and so do the tests.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "velmora/system_types/console_line.h"
#include "velmora/system_types/input_record.h"
#include "velmora/system_types/interruptible_wait.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

struct SystemHooks {
    // Key events into the system's input stream (see key_output.h), and the connection to it
    // that is made ahead of the first event.
    platform::KeySink send_input;
    std::function<platform::Outcome()> open_key_input;

    // Asks for wake-ups as close to the deadlines as the system allows on the calling thread,
    // the one that plays. May be empty.
    std::function<void()> use_precise_timers_on_this_thread;
    // A wait for due times that a stop cuts short, better than the standard one; may be empty,
    // or give null where the system has none: the standard wait is taken then.
    std::function<std::unique_ptr<platform::InterruptibleWait>()> make_precise_wait;
    // Runs the calling thread, one that sleeps until input comes, ahead of ordinary work when
    // the system allows it. May be empty.
    std::function<void()> run_this_thread_ahead_of_ordinary_work;
    // Runs the calling thread, the one that strikes a file's keys, ahead of ordinary work
    // while the handle it gives lives, and puts its scheduling back at the handle's end. May
    // be empty.
    std::function<std::shared_ptr<void>()> keep_this_thread_ahead_of_ordinary_work;

    // Room for `bytes` bytes on 2 MB pages for the reader's large buffers, and its release with
    // the same `bytes`; may be empty, or give null where the system has none: the heap serves
    // then.
    std::function<void*(std::size_t bytes)> map_large_pages;
    std::function<void(void* data, std::size_t bytes)> unmap_large_pages;

    // Makes `bytes` the whole content of the file at `path`, so that a crash leaves the old
    // file or the new one; fails with what went wrong.
    std::function<platform::Outcome(const std::filesystem::path& path, std::string_view bytes)>
        replace_file;

    // UTF-8 text to the standard output and error as it stands, one line of the standard
    // input, whether the process has all three standard streams, and what runs when the user
    // interrupts the program from its console (see console_text.h).
    std::function<void(std::string_view utf8)> write_stdout;
    std::function<void(std::string_view utf8)> write_stderr;
    std::function<platform::Result<platform::ConsoleLine>()> read_stdin_line;
    std::function<bool()> standard_streams_present;
    std::function<void(std::function<void()> notice)> set_interrupt_notice;
};

// Installs `hooks` for the rest of the process. Call it before any other thread runs and
// before anything else of the core.
void install_system_hooks(SystemHooks hooks);

// True once install_system_hooks has been called.
bool system_hooks_installed();

// The hooks installed. A program that forgot to install them ends here with a message on the
// standard error: the core cannot print, play or save without them.
const SystemHooks& system_hooks();

}  // namespace velmora
