// Where the core's key events go: the system's input stream of the hooks installed, or a key
// sink that a test or a key sheet has set in its place.
#pragma once

#include <cstdint>

#include "velmora/system_types/input_record.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

// Sends `count` records of `size` bytes each, shaped like Win32 SendInput, to the key sink
// when one is set, else to the system. Gives the number of records taken.
std::uint32_t send_input(std::uint32_t count, const platform::Input* inputs, int size);

// Connects to the system's input stream ahead of the first event; succeeds at once while a
// key sink is set. Fails with what is missing.
platform::Outcome open_key_input();

// Routes send_input to `sink`; an empty sink restores the system's input stream. Set it only
// while no play runs.
void set_key_sink(platform::KeySink sink);

}  // namespace velmora
