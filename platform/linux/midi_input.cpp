// MIDI inputs on Linux: the ALSA sequencer's ports, then JACK's, of every API that the
// system's RtMidi was built with. Opening the ALSA sequencer where the kernel has none throws
// instead of falling back, so each API is tried on its own.
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>

#include "../common/rtmidi_inputs.h"
#include "../common/system_midi_input.h"

namespace velmora::platform::detail {
namespace {

// libjack writes to the error output whenever no JACK server runs, which is no failure here:
// the system then simply offers no JACK ports.
void stay_silent(const char*) {}

// alsa-lib writes to the error output when the kernel has no sequencer; that only means the
// system offers no ALSA ports.
void alsa_stays_silent(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::shared_ptr<MidiInputSystem> system_midi_inputs() {
    jack_set_error_function(stay_silent);
    jack_set_info_function(stay_silent);
    snd_lib_error_set_handler(alsa_stays_silent);
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    std::vector<RtMidi::Api> apis;
    for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        if (std::find(compiled.begin(), compiled.end(), api) != compiled.end()) {
            apis.push_back(api);
        }
    }
    return rtmidi_inputs(std::move(apis));
}

}  // namespace velmora::platform::detail
