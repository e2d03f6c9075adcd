#include "console_player.h"

#include <functional>
#include <optional>
#include <vector>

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
        print_line(registered.kind() == platform::HotkeyFailure::conflict ? "热键设置冲突"
                                                                          : "热键设置失败");
        print_line(registered.reason());
        return;
    }
    pause_registered_ = true;
}

ConsolePlayer::~ConsolePlayer() = default;

namespace {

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
    play_sequence(path, waits_, KeyboardPlay{report}, options);
    end_line_in_place();
}

}  // namespace velmora
