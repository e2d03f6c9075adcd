#include "play_thread.h"

#include <exception>
#include <utility>

#include "velmora/core/play/play_sequence.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/console_text.h"
#include "window_report.h"

// The settings are read here because the window builds its player thread first: the settings
// printout, or the first-run dialogue on the console, then comes before any window is shown.
PlayThread::PlayThread(QObject* parent) : QThread(parent) {
    velmora::read_configure();
}

PlayThread::~PlayThread() {
    end_play_now();
    wait();
}

void PlayThread::stop_play() {
    playFlag.store(false);
    end_request_.request_graceful_stop();
}

void PlayThread::set_file_path(const QString& path) {
    file_path = path;
    start_at_ = std::chrono::nanoseconds(0);
    // A forced end of the previous play must not reach this one.
    end_request_.clear();
}

void PlayThread::set_start_point(std::chrono::nanoseconds start_at) {
    start_at_ = start_at;
}

void PlayThread::set_timed_start(velmora::SystemTime moment) {
    timed_start_ = moment;
}

void PlayThread::end_play_now() {
    end_request_.request();
}

void PlayThread::pause_play() {
    pause_presses_.press();
}

namespace {

// The player thread's report: its texts to the window too, and the progress and the rounds of
// a play of `rounds` as the window's status line; with `timed_start`, the first round's
// beginning also ends the countdown there.
class PlayerThreadReport final : public WindowReport {
public:
    PlayerThreadReport(PlayThread& thread, int rounds, bool timed_start)
        : WindowReport([&thread](const QString& text) { emit thread.playSignal(text); }),
          thread_(thread),
          rounds_(rounds),
          timed_start_(timed_start) {}

    void progress(const velmora::PlayProgress& progress) override {
        // After a stop request the status line shows the stop, not the time.
        if (thread_.playFlag.load()) {
            emit thread_.progressSignal(QString::fromStdString(velmora::progress_text(progress)),
                                        progress.round);
        }
    }

    void round_begun(int round) override {
        if ((rounds_ != 1 || (timed_start_ && round == 1)) && thread_.playFlag.load()) {
            emit thread_.roundSignal(round, rounds_);
        }
    }

private:
    PlayThread& thread_;
    const int rounds_;
    const bool timed_start_;
};

}  // namespace

void PlayThread::tell_countdown(std::chrono::seconds left, bool& printed) {
    const std::string text = velmora::countdown_text(left);
    if (!printed) {
        velmora::print_line(text);
        printed = true;
    }
    // After a stop request the status line shows the stop.
    if (playFlag.load()) {
        emit progressSignal(QString::fromStdString(text), 1);
    }
}

void PlayThread::run() {
    playFlag.store(true);
    const std::string path = file_path.toStdString();
    velmora::PlayOptions options = velmora::play_options_in_force(path);
    std::optional<velmora::SystemTime> moment = std::exchange(timed_start_, std::nullopt);
    PlayerThreadReport report(*this, options.rounds, moment.has_value());
    options.pause = &pause_presses_;
    options.start_at = start_at_;
    if (moment) {
        options.timed_start =
            velmora::TimedStart{*moment, &velmora::real_system_clock(),
                                [this, printed = false](std::chrono::seconds left) mutable {
                                    tell_countdown(left, printed);
                                }};
    }
    try {
        velmora::play_sequence(path, end_request_, velmora::KeyboardPlay{report}, options);
    } catch (const std::exception& failure) {
        std::string text = std::string("ERR:") + failure.what();
        end_request_.unless_requested([&] {
            velmora::print_line(text);
            emit playSignal(QString::fromStdString(text));
        });
    }
}
