// What holds live play's strikes back: the pause chord's presses and the focus away from the
// game. Each change is told, and as a hold begins every held key is let go.
#pragma once

#include <cstdint>
#include <optional>

#include "velmora/core/play/key_plan.h"
#include "velmora/core/play/live_play.h"
#include "velmora/core/timing/focus_guard.h"

namespace velmora {

class LiveHolds {
public:
    // Has the presses of options.pause and the focus guard's moves nudge `inbox`; with the
    // guard, says "请切换到游戏窗口" while the focus is not yet on the game.
    LiveHolds(LiveInbox& inbox, StopRequest& end, PlayReport& report, const LiveOptions& options);
    ~LiveHolds();
    LiveHolds(const LiveHolds&) = delete;
    LiveHolds& operator=(const LiveHolds&) = delete;

    // After a nudge: takes in the presses since the last look and the focus as the guard's
    // watch last saw it.
    void look(KeyPlan& keys);
    // Whether a message may be struck now: false while paused; with the guard, before a
    // key-down the focus is asked of the system again (the game's return or its leaving taken
    // in) and, in the game, kept there until let_focus_move(); other messages only while the
    // game was in front when last seen.
    bool may_strike(bool key_down, KeyPlan& keys);
    // Once a message's key events are out: the focus that may_strike kept in the game may
    // move again.
    void let_focus_move();

private:
    bool held() const { return paused_ || away_; }
    // Moves to the holds `paused` and `away`, letting go of the keys as a hold begins and
    // telling each change.
    void change(bool paused, bool away, KeyPlan& keys);

    StopRequest& end_;
    PlayReport& report_;
    PausePresses* const pause_;
    std::uint64_t presses_seen_;
    bool paused_ = false;
    bool away_ = false;
    // Until the game first comes to the front, the focus being away is the wait for it.
    bool game_found_ = false;
    std::optional<FocusGuard> focus_;
};

}  // namespace velmora
