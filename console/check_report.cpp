#include "check_report.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/report/fit_lines.h"
#include "velmora/core/report/part_split.h"
#include "velmora/core/report/tune_fit.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/tune_choices.h"
#include "velmora/core/text/console_text.h"

namespace velmora {
namespace {

void print_report_line(const ReportLine& line) {
    print_line(line.label + "：" + line.value);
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
    bool all_read = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) {
            print_line("");
        }
        print_line("文件：" + paths[i]);
        try {
            // The settings in force for this tune: its own choices in place.
            const ConfigureRecord in_force = configure_for_file(paths[i]);
            const PlanSettings settings = plan_settings_from(in_force);
            const MidiFile file = MidiFile::open(std::filesystem::u8path(paths[i]));
            // A play of such a choice is refused: said first, before the counts.
            if (std::optional<std::string> empty_choice = empty_choice_text(file, settings)) {
                print_line(*empty_choice);
            }
            const FitReport report = fit_report(file, settings);
            for (const ReportLine& line : fit_report_lines(report)) {
                print_report_line(line);
            }
            print_report_line(missed_strikes_line(file, report, in_force.number("frame_ms")));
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
