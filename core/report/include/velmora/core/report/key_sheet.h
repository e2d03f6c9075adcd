// The key strikes of a play, written down instead of sent: a sheet for checking a file and for
// playing it by hand.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/play/key_frames.h"
#include "velmora/core/play/play_plan.h"

namespace velmora {

// The keys struck at one moment of a play, in strike order.
struct StrikeMoment {
    std::chrono::nanoseconds at;  // from the tune's tick 0; the lead-in wait not counted
    std::string letters;          // one key letter per strike
};

// The moments at which a play of the file at `path` with the settings in force for it (the
// tune's own choices in place) strikes keys, from the key plan that a play sends (key_plan.h),
// made at once. From `start_at` on (at the play's speed, from the tune's tick 0), the strikes
// are those of a play begun there, with their times still counted from tick 0; one round,
// whatever the settings repeat. Sends no key event and prints nothing. Throws as the play
// sequence does when the file cannot be read or the play would be refused
// (play_refusal_text).
std::vector<StrikeMoment> key_sheet(const std::string& path,
                                    std::chrono::nanoseconds start_at = {});

// The strikes of a play and how many of them a game reading its keys once a frame misses.
struct StrikesSeen {
    long long strikes = 0;  // as the file times them
    double missed = 0;      // on average; a strike that the frame step makes one with another
                            // counts as missed
};

// The strikes of a play of `file` under `plan` and `fitting`, made as key_sheet makes them,
// and what a game that reads its keyboard once every `period` misses of them: first without a
// frame step, then with each of `frames`.
std::vector<StrikesSeen> strikes_seen(const MidiFile& file, const PlayPlan& plan,
                                      const FitSettings& fitting, std::chrono::nanoseconds period,
                                      const std::vector<std::chrono::nanoseconds>& frames);

// One line of the sheet: the time as m:ss.mmm (rounded to the millisecond), two blanks, then
// the letters separated by blanks, e.g. "0:01.250  z c b".
std::string key_sheet_line(const StrikeMoment& moment);

}  // namespace velmora
