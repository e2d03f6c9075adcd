/*
 * Renders a part split as report lines in Chinese. A heading line gives the own-key total of the
 * whole split, with a note when a local search made it, or says why there are no parts. Then one
 * line per player gives its voices, note-ons, transposition, base octave and own-key count, ending
 * with the configure values that choose that part.
 */
#include "velmora/core/report/part_lines.h"

#include <cstddef>
#include <string>

#include "velmora/core/play/play_plan.h"

namespace velmora {

std::vector<ReportLine> part_split_lines(const PartSplit& split, int players) {
    const std::string voice_name = split.by_channel ? "声道" : "音轨";
    std::vector<ReportLine> lines;
    const std::string heading = "合奏分谱（" + std::to_string(players) + " 人）";
    // Parts are empty when there are fewer voices with notes than players, so the line reports how
    // many voices there are.
    if (split.parts.empty()) {
        lines.push_back({heading, "有音符的" + voice_name + "只有 " + std::to_string(split.voices) +
                                      " 个，不够分给每人一个"});
        return lines;
    }
    lines.push_back({heading, "落在本键上的音符 " + std::to_string(split.own_keys) + " / " +
                                  std::to_string(split.note_ons) + " 个（" +
                                  share_text(split.own_keys, split.note_ons) + "）" +
                                  (split.exact ? "" : "，按局部搜索得出，未必最佳")});
    for (std::size_t index = 0; index < split.parts.size(); ++index) {
        const TunePart& part = split.parts[index];
        // The configure snippet takes a plain comma list: voices 2 and 5 give [2, 5].
        std::string listed;
        for (int voice : part.voices) {
            listed += (listed.empty() ? "" : ", ") + std::to_string(voice);
        }
        lines.push_back({"第 " + std::to_string(index + 1) + " 人",
                         voice_name + " " + numbers_text(part.voices) + "，音符 " +
                             count_text(part.note_ons, split.note_ons) + "，移调 " +
                             signed_text(part.transpose) + " 个半音，最低八度 C" +
                             std::to_string(part.base_note) + "，落在本键上 " +
                             std::to_string(part.own_keys) + " 个；配置 \"" +
                             (split.by_channel ? "channels" : "tracks") + "\": [" + listed +
                             "], \"transpose\": " + std::to_string(part.transpose)});
    }
    return lines;
}

}  // namespace velmora
