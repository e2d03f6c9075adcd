/*
 * Keeps live play's paused and away holds up to date from the pause chord's press count and the
 * focus guard, and gates each strike on them. Both look and may_strike feed change. change
 * releases every held key and resets the KeyPlan when a hold begins, and reports each move. The
 * constructor hooks both sources to nudge the inbox, and the destructor unhooks the pause
 * callback.
 */
#include "live_holds.h"

#include "play_steps.h"
#include "velmora/core/play/instrument.h"

namespace velmora {

LiveHolds::LiveHolds(LiveInbox& inbox, StopRequest& end, PlayReport& report,
                     const LiveOptions& options)
    : end_(end),
      report_(report),
      pause_(options.pause),
      presses_seen_(options.pause ? options.pause->count() : 0) {
    if (options.focus_guard) {
        focus_.emplace(end, [&inbox] { inbox.nudge(); });
        away_ = !focus_->game_seen_in_front();
        if (away_) {
            report_play_text(end_, report_, awaiting_game_text);
        }
    }
    if (pause_) {
        pause_->set_on_press([&inbox] { inbox.nudge(); });
    }
}

LiveHolds::~LiveHolds() {
    if (pause_) {
        pause_->set_on_press({});
    }
}

void LiveHolds::look(KeyPlan& keys) {
    bool paused = paused_;
    if (pause_) {
        // Only the parity of the new presses matters: 3 since the last look toggle the pause once,
        // while 2 leave it as it was.
        const std::uint64_t presses = pause_->count() - presses_seen_;
        presses_seen_ += presses;
        paused = presses % 2 == 1 ? !paused : paused;
    }
    change(paused, focus_ && !focus_->game_seen_in_front(), keys);
}

bool LiveHolds::may_strike(bool key_down, KeyPlan& keys) {
    if (paused_) {
        return false;
    }
    // Without the guard, or for a release, the focus last seen decides; while paused, even a
    // release is held back.
    if (!focus_ || !key_down) {
        return !away_;
    }
    // Asked even while away: a note may come before the watch has told the game's return.
    const bool in_front = focus_->hold_game_in_front();
    change(paused_, !in_front, keys);
    return in_front;
}

void LiveHolds::let_focus_move() {
    if (focus_) {
        focus_->let_focus_move();
    }
}

void LiveHolds::change(bool paused, bool away, KeyPlan& keys) {
    // held() still shows the old state here, so keys are let go only as the first hold begins, not
    // again when a second is added.
    if (!held() && (paused || away)) {
        end_.unless_requested(release_held_keys);
        keys.start_over(pressed_key);
    }
    if (paused != paused_) {
        paused_ = paused;
        if (paused_) {
            report_play_text(end_, report_, paused_text);
        } else if (!away_) {
            report_play_text(end_, report_, resumed_text);
        }
    }
    if (away != away_) {
        away_ = away;
        if (away_) {
            // Before the game was ever in front, being away is reported as the wait for it rather
            // than as leaving.
            report_play_text(end_, report_, game_found_ ? focus_left_text : awaiting_game_text);
        } else {
            if (!paused_ && game_found_) {
                report_play_text(end_, report_, focus_back_text);
            }
            // The first arrival is not reported as a return; it only marks the game as found.
            game_found_ = true;
        }
    }
}

}  // namespace velmora
