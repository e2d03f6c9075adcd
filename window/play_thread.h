// The player thread of the window edition: one object for the window's life, started again
// for every play.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <chrono>
#include <optional>

#include "velmora/core/timing/moment_wait.h"
#include "velmora/core/timing/pause_presses.h"
#include "velmora/core/timing/stop_request.h"

class PlayThread : public QThread {
    Q_OBJECT

public:
    // Reads the settings (read_configure) before it returns.
    explicit PlayThread(QObject* parent = nullptr);
    // Ends a running play at once and joins the thread.
    ~PlayThread() override;

    // Asks the running play to stop at its next check; returns at once.
    void stop_play();
    // The file that the next start plays, from its beginning; call only while the thread is
    // not running.
    void set_file_path(const QString& path);
    // The moment of the tune at which the next start begins (PlayOptions::start_at), after
    // set_file_path; call only while the thread is not running.
    void set_start_point(std::chrono::nanoseconds start_at);
    // Has the next start begin its tune at `moment` of the system clock, after a countdown
    // ("合奏倒计时：0:12", printed once and sent on progressSignal as it changes); the start
    // after it plays at once again. Call only while the thread is not running.
    void set_timed_start(velmora::SystemTime moment);
    // Ends the running play where it stands, in any wait: no further key event and no text.
    // The thread then finishes; wait() joins it.
    void end_play_now();
    // A press of the pause chord: pauses the running play, or lets a paused one go on. Safe on
    // any thread; with no play running it does nothing.
    void pause_play();

    // Stands while a play runs; the window's stop clears it.
    std::atomic<bool> playFlag{false};

signals:
    void playSignal(const QString& msg);
    // With show_progress on: "演奏进度：0:12 / 1:47" as the play goes, at most once a second
    // of the tune and at the end of each round, and the round from 1; before a timed start its
    // countdown (round 1).
    void progressSignal(const QString& text, int round);
    // With the tune's repeat_count other than 1: as each round begins, before its lead-in, the
    // round from 1 and the rounds asked for (0: until the play is stopped). After a timed
    // start's countdown, also for the first round of a single one.
    void roundSignal(int round, int rounds);

protected:
    void run() override;

private:
    // The countdown of a timed start: its first text printed, each one sent on progressSignal.
    void tell_countdown(std::chrono::seconds left, bool& printed);

    QString file_path;
    std::chrono::nanoseconds start_at_{0};
    // The moment of the next start's timed start, if it has one.
    std::optional<velmora::SystemTime> timed_start_;
    velmora::StopRequest end_request_;
    velmora::PausePresses pause_presses_{end_request_};
};
