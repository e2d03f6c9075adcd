#include "console_player.h"

#include <functional>
#include <optional>
#include <vector>
#include "hotkey_failure.h"

#include "velmora/core/play/play_sequence.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_values.h"
#include "velmora/core/text/console_text.h"

namespace velmora {

ConsolePlayer::ConsolePlayer() {
    std::optional<std::string> chord_text = configure_text("pause_chord");
    if (!chord_text) {
        return;
    }
    // The settings file has been checked: the text is a chord.
    std::vector<std::string> chord =
        chord_key_names(*chord_text).value_or(std::vector<std::string>{});
    hotkey_ = std::make_unique<platform::GlobalHotkey>();
    platform::HotkeyOutcome registered =
        hotkey_->register_chord(chord, [this](const std::string&) { presses_.press(); });
    if (!registered.ok()) {
        print_registration_failure(registered);
        return;
    }
    pause_registered_ = true;
}

ConsolePlayer::~ConsolePlayer() = default;

namespace {

// How long a stop may take effect by itself before the play is ended at once.
constexpr std::chrono::milliseconds stop_grace{100};

// The console's report with the progress line, rewritten in place.
class ProgressLineReport final : public ConsoleReport {
public:
    void progress(const PlayProgress& progress) override {
        print_in_place(progress_text(progress));
    }
};

// The countdown of a timed start: in place at a terminal, its first text as a line elsewhere.
std::function<void(std::chrono::seconds)> console_countdown() {
    return [at_terminal = standard_output_is_terminal(),
            shown = false](std::chrono::seconds left) mutable {
        if (at_terminal) {
            print_in_place(countdown_text(left));
        } else if (!shown) {
            print_line(countdown_text(left));
        }
        shown = true;
    };
}

}  // namespace

void ConsolePlayer::play(const std::string& path, std::chrono::nanoseconds start_at,
                         std::optional<SystemTime> moment) {
    PlayOptions options = play_options_in_force(path);
    // In a pipe or a file the line would be a heap of carriage returns: nothing extra there.
    options.progress = options.progress && standard_output_is_terminal();
    options.start_at = start_at;
    if (moment) {
        options.timed_start = TimedStart{*moment, &real_system_clock(), console_countdown()};
    }
    if (pause_registered_) {
        options.pause = &presses_;
    }
    ProgressLineReport report;
    {
        std::lock_guard lock(running_mutex_);
        running_ = true;
    }
    // Ends the running state also when the play throws; an end at once that stop() asked for
    // is said here, since the play says nothing after it.
    struct PlayEnd {
        ConsolePlayer& player;
        ConsoleReport& report;
        ~PlayEnd() {
            std::lock_guard lock(player.running_mutex_);
            player.running_ = false;
            ++player.plays_ended_;
            player.running_changed_.notify_all();
            if (player.waits_.requested()) {
                player.waits_.clear();
                report.play_text(stopped_text);
            }
        }
    } play_end{*this, report};
    play_sequence(path, waits_, KeyboardPlay{report}, options);
    end_line_in_place();
}

void ConsolePlayer::stop() {
    std::unique_lock lock(running_mutex_);
    if (running_) {
        stop_locked(lock);
    }
}

std::optional<std::uint64_t> ConsolePlayer::running_play() {
    std::lock_guard lock(running_mutex_);
    return running_ ? std::optional<std::uint64_t>(plays_ended_) : std::nullopt;
}

void ConsolePlayer::stop_play(std::uint64_t play) {
    std::unique_lock lock(running_mutex_);
    if (running_ && plays_ended_ == play) {
        stop_locked(lock);
    }
}

void ConsolePlayer::stop_locked(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t ending = plays_ended_;
    waits_.request_graceful_stop();
    waits_.wake();
    if (!running_changed_.wait_for(lock, stop_grace,
                                   [this, ending] { return plays_ended_ != ending; })) {
        waits_.request();
    }
}

}  // namespace velmora
