/*
 * Formats play times as minutes and seconds. It measures a tune's length by walking its play order
 * to the last message's due time, scaled by the play's speed.
 */
#include "velmora/core/play/play_progress.h"

#include <cstdio>

namespace velmora {
namespace {

std::string minutes_and_seconds(long long seconds) {
    char text[32];
    // Minutes are never wrapped into hours: 3725 s gives 62:05.
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

std::string progress_text(const PlayProgress& progress) {
    using std::chrono::seconds;
    // The length rounds to the nearest second while time played floors, so 89.4 s played of 90 s
    // shows 1:29 / 1:30.
    long long length = std::chrono::round<seconds>(progress.length).count();
    // At the end the two agree, however the length rounds.
    long long played = progress.played >= progress.length
                           ? length
                           : std::chrono::floor<seconds>(progress.played).count();
    // A negative time played shows as 0:00.
    return "演奏进度：" + minutes_and_seconds(played < 0 ? 0 : played) + " / " +
           minutes_and_seconds(length);
}

std::string moment_text(std::chrono::nanoseconds moment) {
    // Rounded up to the millisecond, with the fraction printed only when nonzero: 61.2 s gives
    // 1:01.200 and 61 s gives 1:01.
    const long long ms = std::chrono::ceil<std::chrono::milliseconds>(moment).count();
    std::string text = minutes_and_seconds(ms / 1000);
    if (ms % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03lld", ms % 1000);
        text += fraction;
    }
    return text;
}

std::chrono::nanoseconds tune_length(const MidiFile& file, double seconds_scale) {
    PlayOrder order = file.play_order();
    ScheduledMessage due{};
    double last_due_seconds = 0;
    // The last message visited sets the length; an empty order gives 0.
    while (order.next(due)) {
        last_due_seconds = due.seconds;
    }
    return std::chrono::round<std::chrono::nanoseconds>(
        std::chrono::duration<double>(last_due_seconds * seconds_scale));
}

}  // namespace velmora
