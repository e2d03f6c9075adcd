// How far a play has come in its tune, and the line that shows it.
#pragma once

#include <chrono>
#include <string>

#include "velmora/core/midi/midi_file.h"

namespace velmora {

struct PlayProgress {
    std::chrono::nanoseconds played;  // the moment of the tune reached, from its tick 0
    std::chrono::nanoseconds length;  // the due time of the tune's last message
    int round = 1;                    // the round of the play (PlayOptions::rounds), from 1
};

// "演奏进度：0:12 / 1:47": the time played in whole seconds, the length rounded as --check
// rounds it.
std::string progress_text(const PlayProgress& progress);

// A moment of a tune as --from writes it: "1:05" for a whole second, else "1:05.250" (the
// milliseconds rounded up).
std::string moment_text(std::chrono::nanoseconds moment);

// The due time of the last message of `file` played at `seconds_scale` (see PassOptions).
std::chrono::nanoseconds tune_length(const MidiFile& file, double seconds_scale);

}  // namespace velmora
