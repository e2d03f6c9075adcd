// The console edition's plays with what the settings add to them: the pause chord, the
// progress line and the repeat count; the pause chord also for live play.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "velmora/core/timing/moment_wait.h"
#include "velmora/core/timing/pause_presses.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/platform/global_hotkey.h"

namespace velmora {

class ConsolePlayer {
public:
    // Reads the settings in force. With pause_chord set, registers that chord system-wide;
    // when that fails it prints "热键设置冲突" (the chord is another program's) or
    // "热键设置失败", then the reason, and plays go on without a pause.
    ConsolePlayer();
    ~ConsolePlayer();
    ConsolePlayer(const ConsolePlayer&) = delete;
    ConsolePlayer& operator=(const ConsolePlayer&) = delete;

    // Plays the file at `path` from `start_at` (see PlayOptions) repeat_count times, with the
    // line "演奏进度：" kept up to date in place when show_progress is on and the output is a
    // terminal. With `moment`, the tune starts at that moment of the system clock after a
    // countdown "合奏倒计时：0:12", kept up to date in place at a terminal and printed once
    // elsewhere. Throws as play_sequence does.
    void play(const std::string& path, std::chrono::nanoseconds start_at = {},
              std::optional<SystemTime> moment = std::nullopt);

    // Ends the play that runs, as the window's stop does: gracefully where the play next
    // looks, or at once after 0.1 s; either way "停止演奏！" is said. Nothing when no play
    // runs. Safe on any thread; returns once the play has been asked to end at once, if it
    // had to be.
    void stop();

    // The play that runs now, to be stopped later with stop_play(); nothing when none runs.
    std::optional<std::uint64_t> running_play();

    // As stop(), but only while the play that running_play() named still runs: a choice made
    // while no play ran must not end the play that the choice itself then starts.
    void stop_play(std::uint64_t play);

    // The presses of the pause chord for live play; null when no chord is registered.
    PausePresses* pause_presses() { return pause_registered_ ? &presses_ : nullptr; }

private:
    void stop_locked(std::unique_lock<std::mutex>& lock);

    // Requested only by stop(), while a play runs; cleared once that play has returned.
    StopRequest waits_;
    std::mutex running_mutex_;
    std::condition_variable running_changed_;
    bool running_ = false;  // while play() is in play_sequence
    // Plays ended so far: a stop waits for the end of its own play, not for a lull between
    // that play and the next. While a play runs this is also its number.
    std::uint64_t plays_ended_ = 0;
    PausePresses presses_{waits_};
    std::unique_ptr<platform::GlobalHotkey> hotkey_;
    bool pause_registered_ = false;
};

}  // namespace velmora
