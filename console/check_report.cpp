#include "check_report.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/report/fit_lines.h"
#include "velmora/core/report/part_lines.h"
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
                for (const ReportLine& line :
                     part_split_lines(split_parts(file, *players, settings), *players)) {
                    print_report_line(line);
                }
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
