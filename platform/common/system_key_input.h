// What each platform's key_input source provides to the shared sink routing.
#pragma once

#include "velmora/platform/key_input.h"

namespace velmora::platform::detail {

// Delivers the records to the system's own input stream.
std::uint32_t system_send_input(std::uint32_t count, Input* inputs, int size);

// Connects to the system's input stream; fails with what is missing when it cannot.
// (open_key_input calls it only when no test sink is installed.)
Outcome system_open_key_input();

}  // namespace velmora::platform::detail
