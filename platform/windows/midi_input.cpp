// MIDI inputs on Windows: WinMM's input devices, through RtMidi built for it.
#include "../common/rtmidi_inputs.h"
#include "../common/system_midi_input.h"

namespace velmora::platform::detail {

std::shared_ptr<MidiInputSystem> system_midi_inputs() {
    return rtmidi_inputs({RtMidi::WINDOWS_MM});
}

}  // namespace velmora::platform::detail
