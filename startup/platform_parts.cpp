#include "platform_parts.h"

#include "velmora/core/midi/midi_large_buffer.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/settings/settings_file.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/timing/due_time_waits.h"
#include "velmora/platform/console_io.h"
#include "velmora/platform/file_replace.h"
#include "velmora/platform/key_input.h"
#include "velmora/platform/large_pages.h"
#include "velmora/platform/precise_timing.h"

namespace velmora {
namespace {

class PlatformKeyOutput final : public KeyOutput {
public:
    system_types::Outcome open() override { return platform::open_key_input(); }
    std::uint32_t send(std::uint32_t count, const system_types::Input* inputs, int size) override {
        return platform::send_input(count, inputs, size);
    }
    void wake() override { platform::wake_key_input(); }
};

class PlatformConsoleStreams final : public ConsoleStreams {
public:
    void write_stdout(std::string_view utf8) override { platform::write_stdout(utf8); }
    void write_stderr(std::string_view utf8) override { platform::write_stderr(utf8); }
    system_types::Result<system_types::ConsoleLine> read_stdin_line() override {
        return platform::read_stdin_line();
    }
    bool standard_streams_present() override { return platform::standard_streams_present(); }
    bool standard_input_present() override { return platform::standard_input_present(); }
    bool standard_output_is_terminal() override { return platform::standard_output_is_terminal(); }
    void set_interrupt_notice(std::function<void()> notice) override {
        platform::set_interrupt_notice(std::move(notice));
    }
};

class PlatformDueTimeWaits final : public DueTimeWaits {
public:
    void use_precise_timers_on_this_thread() override {
        platform::use_precise_timers_on_this_thread();
    }
    std::unique_ptr<system_types::InterruptibleWait> make_precise_wait() override {
        return platform::make_precise_wait();
    }
    void run_this_thread_ahead_of_ordinary_work() override {
        platform::run_this_thread_ahead_of_ordinary_work();
    }
    std::shared_ptr<void> keep_this_thread_ahead_of_ordinary_work() override {
        return std::make_shared<platform::ThreadAheadOfOrdinaryWork>();
    }
};

class PlatformFileReplacement final : public FileReplacement {
public:
    system_types::Outcome replace_file(const std::filesystem::path& path,
                                       std::string_view bytes) override {
        return platform::replace_file(path, bytes);
    }
};

class PlatformLargePages final : public LargePages {
public:
    void* map(std::size_t bytes) override { return platform::map_large_pages(bytes); }
    void unmap(void* data, std::size_t bytes) override { platform::unmap_large_pages(data, bytes); }
};

}  // namespace

// Each part is made once, on first use, and kept to the end of the process.
void hand_platform_to_core() {
    static PlatformKeyOutput key_output;
    static PlatformDueTimeWaits due_time_waits;
    static PlatformLargePages large_pages;
    set_key_output(&key_output);
    hand_platform_console_to_core();
    set_due_time_waits(&due_time_waits);
    hand_platform_file_replacement_to_core();
    set_large_pages(&large_pages);
}

void hand_platform_console_to_core() {
    static PlatformConsoleStreams console_streams;
    set_console_streams(&console_streams);
}

void hand_platform_file_replacement_to_core() {
    static PlatformFileReplacement file_replacement;
    set_file_replacement(&file_replacement);
}

}  // namespace velmora
