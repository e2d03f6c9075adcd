/*
 * Turns a FitReport into label and value lines and formats shares, counts and number lists for
 * them. The outcome_labels table supplies both outcome_label and the order of the outcome lines.
 * missed_strikes_line runs strikes_seen for a 17 ms frame step and for the configured one, and
 * puts their missed counts into one line.
 */
#include "velmora/core/report/fit_lines.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "velmora/core/report/key_sheet.h"
#include "velmora/core/report/tune_notes.h"

namespace velmora {
namespace {

struct OutcomeLabel {
    NoteOutcome outcome;
    std::string_view label;
};

// The order of this table is the order of the outcome lines in fit_report_lines. An outcome left
// out of it gets an empty label and no line.
const OutcomeLabel outcome_labels[] = {
    {NoteOutcome::own_key, "落在本键上"},
    {NoteOutcome::octave_moved, "移动八度后演奏"},
    {NoteOutcome::one_neighbour, "黑键改奏相邻的一个白键"},
    {NoteOutcome::both_neighbours, "黑键同时演奏相邻的两个白键"},
    {NoteOutcome::below, "低于音域，不演奏"},
    {NoteOutcome::above, "高于音域，不演奏"},
    {NoteOutcome::black_left_out, "黑键不演奏"},
    {NoteOutcome::channel_left_out, "打击乐声道不演奏"},
};

std::string length_text(double seconds) {
    // Rounds to whole seconds before splitting them into minutes, so 65.4 s becomes 65 and then
    // "1:05".
    auto whole = static_cast<long long>(std::llround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// The channels of `mask` (bit c for channel c from 0), numbered from 1.
std::string channels_text(std::uint16_t mask) {
    std::vector<int> channels;
    // Only the low 16 bits are read, so mask 0b101 gives "1、3".
    for (int channel = 0; channel < 16; ++channel) {
        if ((mask >> channel & 1U) != 0) {
            channels.push_back(channel + 1);
        }
    }
    return numbers_text(channels);
}

void add_track_lines(const FitReport& report, std::vector<ReportLine>& lines) {
    for (std::size_t index = 0; index < report.tracks.size(); ++index) {
        const TrackCount& track = report.tracks[index];
        std::string label = "音轨 " + std::to_string(index + 1);
        if (!track.name.empty()) {
            label += "「" + track.name + "」";
        }
        std::string value;
        // A track whose channel mask is 0 counts as having no notes and gets no channel list.
        if (track.channels == 0) {
            value = "没有音符";
        } else if (!track.chosen) {
            value = "未选，音符 " + std::to_string(track.left_out) + " 个";
        } else {
            value = "音符 " + std::to_string(track.note_ons) + " 个，演奏 " +
                    std::to_string(track.played) + " 个";
            if (track.left_out > 0) {
                value += "，未选声道的音符 " + std::to_string(track.left_out) + " 个";
            }
        }
        if (track.channels != 0) {
            value += "，声道 " + channels_text(track.channels);
        }
        lines.push_back({label, value});
    }
}

}  // namespace

std::string_view outcome_label(NoteOutcome outcome) {
    for (const OutcomeLabel& line : outcome_labels) {
        if (line.outcome == outcome) {
            return line.label;
        }
    }
    // Falls back to an empty label for an outcome that the table lacks.
    return {};
}

std::string share_text(long long part, long long whole) {
    char text[32];
    // Multiplying by 100.0 makes the division floating-point, so 1 of 3 gives "33.3%" and not an
    // integer quotient.
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * part / whole : 0.0);
    return text;
}

std::string share_text(double part, long long whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", whole > 0 ? 100.0 * part / whole : 0.0);
    return text;
}

std::string count_text(long long part, long long whole) {
    return std::to_string(part) + " 个（" + share_text(part, whole) + "）";
}

std::string numbers_text(const std::vector<int>& numbers) {
    std::string text;
    for (int number : numbers) {
        // The separator goes only before the second number and those after it. An empty vector
        // gives an empty string.
        text += (text.empty() ? "" : "、") + std::to_string(number);
    }
    return text;
}

std::vector<ReportLine> fit_report_lines(const FitReport& report) {
    std::vector<ReportLine> lines;
    const long long total = report.note_ons;
    lines.push_back({"时长", length_text(report.seconds)});
    lines.push_back({"演奏的音符", std::to_string(report.played) + " / " + std::to_string(total) +
                                       " 个（" + share_text(report.played, total) + "）"});
    const PlanSettings& settings = report.settings;
    // A lowest_pitch_name of -1 means the octave was judged from the score, not set in the
    // configuration.
    bool fixed_octave = settings.lowest_pitch_name != -1;
    lines.push_back({"最低八度", "C" + std::to_string(report.plan.base_note) +
                                     (fixed_octave ? "（配置设定）" : "（按乐谱自动判断）")});
    // The shift line appears when there is a shift, or when auto transpose is on even with a shift
    // of 0.
    if (report.plan.reading.shift != 0 || settings.auto_transpose) {
        std::string value = signed_text(report.plan.reading.shift) + " 个半音";
        if (settings.auto_transpose) {
            value += "（自动移调 " + signed_text(report.plan.auto_shift) + "）";
        }
        lines.push_back({"移调", value});
    }
    if (settings.speed_percent != 100) {
        lines.push_back({"速度", "原速的 " + std::to_string(settings.speed_percent) + "%"});
    }
    if (const std::optional<std::vector<int>>& channels = settings.channels) {
        lines.push_back({"只演奏声道", numbers_text(*channels)});
    }
    if (const std::optional<std::vector<int>>& tracks = settings.tracks) {
        lines.push_back({"只演奏音轨", numbers_text(*tracks)});
    }
    for (const OutcomeLabel& line : outcome_labels) {
        // outcomes is indexed by the enum's value.
        long long count = report.outcomes[static_cast<std::size_t>(line.outcome)];
        // When the reading takes the percussion channel, its left-out line is not printed.
        if (line.outcome == NoteOutcome::channel_left_out && report.plan.reading.percussion) {
            continue;
        }
        lines.push_back({std::string(line.label), count_text(count, total)});
    }
    for (std::size_t channel = 0; channel < report.channels.size(); ++channel) {
        const ChannelCount& count = report.channels[channel];
        // `channel` counts from 0, while the printed number is one higher.
        bool percussion = channel == static_cast<std::size_t>(percussion_channel);
        std::string name = "声道 " + std::to_string(channel + 1) + (percussion ? "（打击乐）" : "");
        if (count.note_ons > 0) {
            lines.push_back({name, "音符 " + std::to_string(count.note_ons) + " 个，演奏 " +
                                       std::to_string(count.played) + " 个"});
        } else if (count.left_out > 0 &&
                   !report.plan.reading.takes_channel(static_cast<int>(channel))) {
            lines.push_back({name, "未选，音符 " + std::to_string(count.left_out) + " 个"});
        }
    }
    add_track_lines(report, lines);
    // The suggestion compares the own-key share under the better shift with the current own-key
    // share.
    if (report.better_shift) {
        long long own = report.outcomes[static_cast<std::size_t>(NoteOutcome::own_key)];
        lines.push_back({"建议移调 " + signed_text(*report.better_shift) + " 个半音",
                         "落在本键上的音符 " + share_text(report.better_own_keys, total) +
                             "（现在 " + share_text(own, total) + "）"});
    }
    return lines;
}

ReportLine missed_strikes_line(const MidiFile& file, const FitReport& report,
                               std::optional<std::int32_t> frame_ms) {
    // The 17 ms step is always measured, as the first frame.
    constexpr int suggested_frame_ms = 17;
    std::vector<std::chrono::nanoseconds> frames{std::chrono::milliseconds(suggested_frame_ms)};
    if (frame_ms && *frame_ms != suggested_frame_ms) {
        frames.push_back(std::chrono::milliseconds(*frame_ms));
    }
    // seen[0] has no frame step, seen[1] has 17 ms, and seen[2] exists only for a configured step
    // other than 17.
    const std::vector<StrikesSeen> seen =
        strikes_seen(file, report.plan, report.settings.fitting, game_frame_60_hz, frames);
    auto missed_text = [](const StrikesSeen& count) {
        return "约 " + std::to_string(std::llround(count.missed)) + " 次（" +
               share_text(count.missed, count.strikes) + "）";
    };
    std::string value = "不设 frame_ms 时" + missed_text(seen[0]) + "，frame_ms 为 17 时" +
                        (frame_ms == suggested_frame_ms ? "（当前配置）" : "") +
                        missed_text(seen[1]);
    // A third entry means frame_ms is set and differs from 17, so dereferencing it here is backed
    // by that.
    if (seen.size() > 2) {
        value +=
            "，frame_ms 为 " + std::to_string(*frame_ms) + " 时（当前配置）" + missed_text(seen[2]);
    }
    // The total of strikes comes from the run without a frame step.
    return {"每秒读取 60 次按键的游戏漏掉的敲击（共 " + std::to_string(seen[0].strikes) + " 次）",
            value};
}

}  // namespace velmora
