// What both editions say of the system clock before the countdown of a timed start.
#pragma once

#include <optional>
#include <string>

namespace velmora {

// "系统时钟已同步（估计误差 3 ms）" or "系统时钟未同步，合奏可能不齐" as the system tells its
// clock's state; nothing where the system tells nothing of it.
std::optional<std::string> clock_state_line();

}  // namespace velmora
