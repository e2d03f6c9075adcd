// What a play tells as it goes: the shift it chose, its texts and its progress.
#pragma once

#include <string_view>

#include "velmora/core/play/play_progress.h"

namespace velmora {

// The text of a play that stops at a message, and of one that stops between the keys of a
// note.
inline constexpr std::string_view stopped_text = "停止演奏！";
inline constexpr std::string_view stopped_between_keys_text = "停止演奏！！";

class PlayReport {
public:
    virtual ~PlayReport() = default;
    // With auto_transpose, before note_map is built: the shift chosen, in semitones.
    virtual void shift_chosen(int semitones) = 0;
    // "暂停演奏", "继续演奏", "停止演奏！" or "停止演奏！！"; never after an end at once.
    virtual void play_text(std::string_view text) = 0;
    // How far the tune has come, while PlayOptions::progress is on; never after an end at once.
    virtual void progress(const PlayProgress& progress) = 0;
    // As each round begins, before its lead-in: the round from 1 (PlayOptions::rounds); never
    // after an end at once. Most reports need nothing of it.
    virtual void round_begun(int /*round*/) {}
};

// The console's report: the shift and the texts printed on their own lines, the progress not
// told.
class ConsoleReport : public PlayReport {
public:
    // Prints "自动移调：+2 个半音".
    void shift_chosen(int semitones) override;
    void play_text(std::string_view text) override;
    void progress(const PlayProgress& progress) override;
};

}  // namespace velmora
