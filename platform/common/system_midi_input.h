// What each platform's midi_input source provides to the shared routing.
#pragma once

#include <memory>

#include "velmora/platform/midi_input.h"

namespace velmora::platform::detail {

// The system's own MIDI service.
std::shared_ptr<MidiInputSystem> system_midi_inputs();

}  // namespace velmora::platform::detail
