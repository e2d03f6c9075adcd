#include "clock_state_line.h"

#include "velmora/core/timing/moment_wait.h"
#include "velmora/platform/clock_state.h"

namespace velmora {

std::optional<std::string> clock_state_line() {
    std::optional<platform::ClockState> state = platform::system_clock_state();
    if (!state) {
        return std::nullopt;
    }
    return clock_state_text(state->synchronised, state->estimated_error);
}

}  // namespace velmora
