// The MIDI input of live play, opened the same way by both editions.
#pragma once

#include <cstddef>
#include <memory>

#include "velmora/core/play/live_play.h"
#include "velmora/platform/midi_input.h"
#include "velmora/system_types/outcome.h"

namespace velmora {

// Connects the core's key output (open_key_input), then opens MIDI input `number` (from 0)
// with its messages and its loss delivered to `inbox`. Fails with what went wrong at either.
system_types::Result<std::unique_ptr<platform::MidiInput>> open_live_input(std::size_t number,
                                                                           LiveInbox& inbox);

}  // namespace velmora
