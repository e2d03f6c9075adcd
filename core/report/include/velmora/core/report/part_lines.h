// The split of a tune among players in words: the lines that the check prints on the console
// ("label：value") and the window's check shows in its table.
#pragma once

#include <vector>

#include "velmora/core/report/fit_lines.h"
#include "velmora/core/report/part_split.h"

namespace velmora {

// The lines of `split` made for `players`: first one for the whole ("合奏分谱（2 人）"), then
// one for each player with the settings that make their part ("第 1 人").
std::vector<ReportLine> part_split_lines(const PartSplit& split, int players);

}  // namespace velmora
