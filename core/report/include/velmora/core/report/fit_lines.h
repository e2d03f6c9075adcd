// The fit report in words: its lines as the check prints them on the console ("label：value")
// and the window's check shows them in a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/core/report/tune_fit.h"

namespace velmora {

// One line of the fit report: "时长" and "1:05", printed as "时长：1:05".
struct ReportLine {
    std::string label;
    std::string value;
};

// The lines of `report`, in the order the check prints them: the length, the notes played,
// the base octave, the shift, speed and choices when they are not the defaults, each outcome,
// each channel and each track with notes, and the suggested shift when there is one.
std::vector<ReportLine> fit_report_lines(const FitReport& report);

// The line of the strikes that a game reading its keys 60 times a second misses in a play of
// `file` as `report` (its fit report) plans it: without a frame step, with frame_ms 17, and
// with `frame_ms`, the one in force for the tune, when it is another.
ReportLine missed_strikes_line(const MidiFile& file, const FitReport& report,
                               std::optional<std::int32_t> frame_ms);

// The label of the line that counts the note-ons of `outcome`, e.g. "落在本键上".
std::string_view outcome_label(NoteOutcome outcome);

// `part` of `whole` in per cent with one decimal, e.g. "12.5%"; "0.0%" when `whole` is 0.
std::string share_text(long long part, long long whole);
std::string share_text(double part, long long whole);
// A count and its share: "3 个（12.5%）".
std::string count_text(long long part, long long whole);
// Numbers joined by "、": "1、2、10".
std::string numbers_text(const std::vector<int>& numbers);

}  // namespace velmora
