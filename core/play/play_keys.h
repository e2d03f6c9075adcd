// Where the key events of a play go: out at once, as the play makes them, or through the frame
// step (key_frames.h), which may put some off to a later moment of the pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "velmora/core/play/key_frames.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/timing/stop_request.h"
#include "velmora/core/timing/timed_pass.h"

namespace velmora {

// The frame step that `record` asks for: frame_ms, or nothing when it is not set.
std::optional<std::chrono::nanoseconds> frame_from(const ConfigureRecord& record);

class PlayKeys final : public WakeupsBetweenMessages {
public:
    // `frame`: nothing sends every event at once. `may_go_on` is asked before each moment
    // that the pass wakes for; false ends the pass there.
    PlayKeys(StopRequest& end, std::optional<std::chrono::nanoseconds> frame,
             std::function<bool()> may_go_on);

    // Strikes `scan_code` at `at` (from the start of the pass), letting it go first when the
    // play holds it; lets it go. Nothing is sent once an end at once has been requested, and
    // then they give false.
    bool strike(std::uint16_t scan_code, StopRequest::Clock::duration at);
    bool release(std::uint16_t scan_code, StopRequest::Clock::duration at);

    std::optional<StopRequest::Clock::duration> next_wakeup() const override;
    bool wake(StopRequest::Clock::duration at) override;

    // Forgets the key events put off and not yet sent, as a pause lets go of every key: the
    // frame step then goes on from the keys that pressed_key holds.
    void drop_pending();

private:
    // A frame step with nothing put off, holding what pressed_key holds; none without frame_.
    void start_frames();
    // Sends what the frame step has due up to `at`, unless an end has been requested.
    bool send_due(StopRequest::Clock::duration at);

    StopRequest& end_;
    std::optional<std::chrono::nanoseconds> frame_;
    std::optional<FrameSchedule> frames_;
    std::function<bool()> may_go_on_;
    std::vector<KeyEvent> due_;
};

}  // namespace velmora
