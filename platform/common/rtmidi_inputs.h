// The MIDI inputs that RtMidi reaches through the given APIs, in that order.
#pragma once

#include <RtMidi.h>

#include <memory>
#include <vector>

#include "velmora/platform/midi_input.h"

namespace velmora::platform::detail {

// The inputs of every API in `apis`, listed one API after another. An API that cannot be
// opened on this system (RtMidi throws for an ALSA sequencer that is not there) offers none.
std::shared_ptr<MidiInputSystem> rtmidi_inputs(std::vector<RtMidi::Api> apis);

}  // namespace velmora::platform::detail
