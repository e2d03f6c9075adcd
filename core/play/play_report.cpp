/*
 * Prints the console report's shift and play texts as lines, and drops progress reports.
 */
#include "velmora/core/play/play_report.h"

#include <string>

#include "velmora/core/play/play_plan.h"
#include "velmora/core/text/console_text.h"

namespace velmora {

void ConsoleReport::shift_chosen(int semitones) {
    // For example, a shift of 2 is printed with signed_text as +2.
    print_line("自动移调：" + signed_text(semitones) + " 个半音");
}

void ConsoleReport::play_text(std::string_view text) {
    print_line(text);
}

void ConsoleReport::progress(const PlayProgress& /*progress*/) {}

}  // namespace velmora
