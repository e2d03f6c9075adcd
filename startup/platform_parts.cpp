#include "platform_parts.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "velmora/core/midi/midi_large_buffer.h"
#include "velmora/core/play/key_output.h"
#include "velmora/core/settings/settings_file.h"
#include "velmora/core/text/console_text.h"
#include "velmora/core/timing/due_time_waits.h"
#include "velmora/core/timing/game_focus.h"
#include "velmora/platform/console_io.h"
#include "velmora/platform/file_replace.h"
#include "velmora/platform/focus.h"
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

// A play's watch: the window focused at its start, and the game once the focus has gone to
// another program's window.
class PlatformGameFocus final : public GameFocus {
public:
    bool game_has_focus() override {
        system_types::Result<platform::FocusedWindow> now = watch_->focused_window();
        return now.ok() && is_game(*now);
    }

    // The focus may move between the question and the hold: asked again a few times.
    bool hold_focus_on_game() override {
        for (int attempt = 0; attempt < 3; ++attempt) {
            system_types::Result<platform::FocusedWindow> now = watch_->focused_window();
            if (!now.ok() || !is_game(*now)) {
                return false;
            }
            if (platform::hold_input_focus_at(now->input_focus)) {
                return true;
            }
        }
        return false;
    }

    void let_focus_move() override { platform::let_input_focus_move(); }

    // Opens the system's watch and notes the window focused now; moves are passed on to
    // `on_move` from then on.
    static system_types::Result<std::unique_ptr<GameFocus>> open(std::function<void()> on_move) {
        auto focus = std::make_unique<PlatformGameFocus>();
        PlatformGameFocus* opened = focus.get();
        system_types::Result<std::unique_ptr<platform::FocusWatch>> watch =
            platform::FocusWatch::open([opened, on_move = std::move(on_move)] {
                if (opened->started_.load()) {
                    on_move();
                }
            });
        if (!watch.ok()) {
            return watch.failure();
        }
        focus->watch_ = std::move(*watch);
        system_types::Result<platform::FocusedWindow> start = focus->watch_->focused_window();
        if (!start.ok()) {
            return start.failure();
        }
        focus->start_ = *start;
        focus->started_.store(true);
        return std::unique_ptr<GameFocus>(std::move(focus));
    }

private:
    // Whether `now` is the game's; the first window of another program than the start's
    // becomes the game.
    bool is_game(const platform::FocusedWindow& now) {
        std::lock_guard lock(mutex_);
        if (!game_) {
            if (now.window == 0 || platform::same_program(now, start_)) {
                return false;
            }
            game_ = now;
        }
        return platform::same_program(*game_, now);
    }

    std::mutex mutex_;
    platform::FocusedWindow start_;
    std::optional<platform::FocusedWindow> game_;
    std::atomic<bool> started_{false};
    // Last, so that its thread is joined before the rest goes.
    std::unique_ptr<platform::FocusWatch> watch_;
};

class PlatformWindowFocus final : public WindowFocus {
public:
    system_types::Result<std::unique_ptr<GameFocus>> watch_for_game(
        std::function<void()> on_move) override {
        return PlatformGameFocus::open(std::move(on_move));
    }
};

}  // namespace

// Each part is made once, on first use, and kept to the end of the process.
void hand_platform_to_core() {
    static PlatformKeyOutput key_output;
    static PlatformDueTimeWaits due_time_waits;
    static PlatformLargePages large_pages;
    static PlatformWindowFocus window_focus;
    set_key_output(&key_output);
    hand_platform_console_to_core();
    set_due_time_waits(&due_time_waits);
    hand_platform_file_replacement_to_core();
    set_large_pages(&large_pages);
    set_window_focus(&window_focus);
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
