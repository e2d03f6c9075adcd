#include "check_report.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/report/key_sheet.h"
#include "velmora/core/report/part_split.h"
#include "velmora/core/report/tune_fit.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/text/console_text.h"

namespace velmora {
namespace {

struct OutcomeLine {
    NoteOutcome outcome;
    std::string_view label;
};

const OutcomeLine outcome_lines[] = {
    {NoteOutcome::own_key, "落在本键上"},
    {NoteOutcome::octave_moved, "移动八度后演奏"},
    {NoteOutcome::one_neighbour, "黑键改奏相邻的一个白键"},
    {NoteOutcome::both_neighbours, "黑键同时演奏相邻的两个白键"},
    {NoteOutcome::below, "低于音域，不演奏"},
    {NoteOutcome::above, "高于音域，不演奏"},
    {NoteOutcome::black_left_out, "黑键不演奏"},
    {NoteOutcome::channel_left_out, "打击乐声道不演奏"},
};

std::string share_text(long long part, long long whole) {
    char text[32];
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

std::string length_text(double seconds) {
    auto whole = static_cast<long long>(std::llround(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string numbers_text(const std::vector<int>& numbers) {
    std::string text;
    for (int number : numbers) {
        text += (text.empty() ? "" : "、") + std::to_string(number);
    }
    return text;
}

// The channels of `mask` (bit c for channel c from 0), numbered from 1.
std::string channels_text(std::uint16_t mask) {
    std::vector<int> channels;
    for (int channel = 0; channel < 16; ++channel) {
        if ((mask >> channel & 1U) != 0) {
            channels.push_back(channel + 1);
        }
    }
    return numbers_text(channels);
}

void print_track_lines(const FitReport& report) {
    for (std::size_t index = 0; index < report.tracks.size(); ++index) {
        const TrackCount& track = report.tracks[index];
        std::string line = "音轨 " + std::to_string(index + 1);
        if (!track.name.empty()) {
            line += "「" + track.name + "」";
        }
        line += "：";
        if (track.channels == 0) {
            line += "没有音符";
        } else if (!track.chosen) {
            line += "未选，音符 " + std::to_string(track.left_out) + " 个";
        } else {
            line += "音符 " + std::to_string(track.note_ons) + " 个，演奏 " +
                    std::to_string(track.played) + " 个";
            if (track.left_out > 0) {
                line += "，未选声道的音符 " + std::to_string(track.left_out) + " 个";
            }
        }
        if (track.channels != 0) {
            line += "，声道 " + channels_text(track.channels);
        }
        print_line(line);
    }
}

// A game that reads its keys 60 times a second: the strikes it misses of a play of `file` as
// `report` plans it, as the file times them, with frame_ms 17, and with the frame_ms in force
// when it is another.
void print_missed_strikes(const MidiFile& file, const FitReport& report) {
    constexpr std::chrono::nanoseconds game_frame{1'000'000'000 / 60};
    constexpr int suggested_frame_ms = 17;
    std::vector<std::chrono::nanoseconds> frames{std::chrono::milliseconds(suggested_frame_ms)};
    std::optional<std::int32_t> frame_ms = configure.number("frame_ms");
    if (frame_ms && *frame_ms != suggested_frame_ms) {
        frames.push_back(std::chrono::milliseconds(*frame_ms));
    }
    const std::vector<StrikesSeen> seen =
        strikes_seen(file, report.plan, report.settings.fitting, game_frame, frames);
    auto missed_text = [](const StrikesSeen& count) {
        return "约 " + std::to_string(std::llround(count.missed)) + " 次（" +
               share_text(count.missed, count.strikes) + "）";
    };
    std::string line = "每秒读取 60 次按键的游戏漏掉的敲击（共 " + std::to_string(seen[0].strikes) +
                       " 次）：不设 frame_ms 时" + missed_text(seen[0]) + "，frame_ms 为 17 时" +
                       (frame_ms == suggested_frame_ms ? "（当前配置）" : "") +
                       missed_text(seen[1]);
    if (seen.size() > 2) {
        line +=
            "，frame_ms 为 " + std::to_string(*frame_ms) + " 时（当前配置）" + missed_text(seen[2]);
    }
    print_line(line);
}

void print_fit_block(const FitReport& report) {
    const long long total = report.note_ons;
    print_line("时长：" + length_text(report.seconds));
    print_line("演奏的音符：" + std::to_string(report.played) + " / " + std::to_string(total) +
               " 个（" + share_text(report.played, total) + "）");
    const PlanSettings& settings = report.settings;
    bool fixed_octave = settings.lowest_pitch_name != -1;
    print_line("最低八度：C" + std::to_string(report.plan.base_note) +
               (fixed_octave ? "（配置设定）" : "（按乐谱自动判断）"));
    if (report.plan.reading.shift != 0 || settings.auto_transpose) {
        std::string line = "移调：" + signed_text(report.plan.reading.shift) + " 个半音";
        if (settings.auto_transpose) {
            line += "（自动移调 " + signed_text(report.plan.auto_shift) + "）";
        }
        print_line(line);
    }
    if (settings.speed_percent != 100) {
        print_line("速度：原速的 " + std::to_string(settings.speed_percent) + "%");
    }
    if (const std::optional<std::vector<int>>& channels = settings.channels) {
        print_line("只演奏声道：" + numbers_text(*channels));
    }
    if (const std::optional<std::vector<int>>& tracks = settings.tracks) {
        print_line("只演奏音轨：" + numbers_text(*tracks));
    }
    for (const OutcomeLine& line : outcome_lines) {
        long long count = report.outcomes[static_cast<std::size_t>(line.outcome)];
        if (line.outcome == NoteOutcome::channel_left_out && report.plan.reading.percussion) {
            continue;
        }
        print_line(std::string(line.label) + "：" + count_text(count, total));
    }
    for (std::size_t channel = 0; channel < report.channels.size(); ++channel) {
        const ChannelCount& count = report.channels[channel];
        bool percussion = channel == static_cast<std::size_t>(percussion_channel);
        std::string name = "声道 " + std::to_string(channel + 1) + (percussion ? "（打击乐）" : "");
        if (count.note_ons > 0) {
            print_line(name + "：音符 " + std::to_string(count.note_ons) + " 个，演奏 " +
                       std::to_string(count.played) + " 个");
        } else if (count.left_out > 0 &&
                   !report.plan.reading.takes_channel(static_cast<int>(channel))) {
            print_line(name + "：未选，音符 " + std::to_string(count.left_out) + " 个");
        }
    }
    print_track_lines(report);
    if (report.better_shift) {
        long long own = report.outcomes[static_cast<std::size_t>(NoteOutcome::own_key)];
        print_line("建议移调 " + signed_text(*report.better_shift) + " 个半音：落在本键上的音符 " +
                   share_text(report.better_own_keys, total) + "（现在 " + share_text(own, total) +
                   "）");
    }
}

// The split of the tune among `players`: a line for the whole, then one for each player with
// the settings that make their part.
void print_part_split(const MidiFile& file, int players, const PlanSettings& settings) {
    const PartSplit split = split_parts(file, players, settings);
    const std::string voice_name = split.by_channel ? "声道" : "音轨";
    std::string heading = "合奏分谱（" + std::to_string(players) + " 人）：";
    if (split.parts.empty()) {
        print_line(heading + "有音符的" + voice_name + "只有 " + std::to_string(split.voices) +
                   " 个，不够分给每人一个");
        return;
    }
    print_line(heading + "落在本键上的音符 " + std::to_string(split.own_keys) + " / " +
               std::to_string(split.note_ons) + " 个（" +
               share_text(split.own_keys, split.note_ons) + "）" +
               (split.exact ? "" : "，按局部搜索得出，未必最佳"));
    for (std::size_t index = 0; index < split.parts.size(); ++index) {
        const TunePart& part = split.parts[index];
        std::string listed;
        for (int voice : part.voices) {
            listed += (listed.empty() ? "" : ", ") + std::to_string(voice);
        }
        print_line(
            "第 " + std::to_string(index + 1) + " 人：" + voice_name + " " +
            numbers_text(part.voices) + "，音符 " + count_text(part.note_ons, split.note_ons) +
            "，移调 " + signed_text(part.transpose) + " 个半音，最低八度 C" +
            std::to_string(part.base_note) + "，落在本键上 " + std::to_string(part.own_keys) +
            " 个；配置 \"" + (split.by_channel ? "channels" : "tracks") + "\": [" + listed +
            "], \"transpose\": " + std::to_string(part.transpose));
    }
}

// One block per file, with the split among `players` when there are any; a file that cannot
// be read gets its error line. Gives whether every file was read.
bool check_files(const std::vector<std::string>& paths, std::optional<int> players) {
    const PlanSettings settings = plan_settings_in_force();
    bool all_read = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            print_line("");
        }
        print_line("文件：" + paths[i]);
        try {
            const MidiFile file = MidiFile::open(std::filesystem::u8path(paths[i]));
            const FitReport report = fit_report(file, settings);
            print_fit_block(report);
            print_missed_strikes(file, report);
            if (players) {
                print_part_split(file, *players, settings);
            }
        } catch (const std::exception& failure) {
            print_line(std::string("ERR:") + failure.what());
            all_read = false;
        }
    }
    return all_read;
}

}  // namespace

int run_check(const std::vector<std::string>& files, std::optional<int> players) {
    std::vector<std::string> paths = files;
    if (paths.empty()) {
        try {
            for (const std::string& name : list_midi_folder()) {
                paths.push_back(midi_entry_path(name));
            }
        } catch (const std::exception& failure) {
            print_line(std::string("ERR:") + failure.what());
            return 1;
        }
    }
    return check_files(paths, players) ? 0 : 1;
}

}  // namespace velmora
