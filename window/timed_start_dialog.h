// "定时开始…": asks for the moment of today at which a tune starts, for players who start one
// tune together, and says beside the question how well the system keeps its clock.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "velmora/core/timing/moment_wait.h"

// What the user answered: the moment, or why the time typed is refused.
struct TimedStartChoice {
    std::optional<velmora::SystemTime> moment;
    QString refusal;  // empty with a moment
};

// The dialog's object name, by which a test finds it.
inline constexpr char timed_start_dialog_name[] = "timedStartDialog";

// Shows the modal dialog over `parent`; gives what the user answered, or nothing when the
// dialog was cancelled. A time of day that is no time (20:30, 20:30:15 and 20:30:15.250 are),
// that has passed today, or that lies more than 24 h ahead is refused.
std::optional<TimedStartChoice> ask_timed_start(QWidget* parent);
