/*
 * Asks for a time of day in a QInputDialog and turns the answer into a TimedStartChoice.
 * Cancelling gives nothing. An accepted text always gives a choice: either a moment today, or the
 * refusal to show. The text is checked in order: parsed, converted to a local moment, then passed
 * to timed_start_refusal.
 */
#include "timed_start_dialog.h"

#include <QInputDialog>
#include <string>

#include "clock_state_line.h"
#include "velmora/core/timing/clock_moment.h"

namespace {

// What the dialog asks, with the clock's state beneath where the system tells it.
QString question() {
    QString text =
        QStringLiteral("在今天的这一时刻开始演奏（本地时间，如 20:30 或 20:30:15.250）：");
    // The clock's state goes above the question only when the system tells it.
    if (std::optional<std::string> clock = velmora::clock_state_line()) {
        text = QString::fromStdString(*clock) + QStringLiteral("\n") + text;
    }
    return text;
}

// The moment that `typed` names today, or why it is refused.
TimedStartChoice choice_of(const QString& typed) {
    std::optional<std::chrono::milliseconds> time_of_day =
        velmora::parse_time_of_day(typed.trimmed().toStdString());
    if (!time_of_day) {
        // The untrimmed text is quoted back, while the trimmed text is parsed.
        return {std::nullopt, QStringLiteral("开始时刻无效：") + typed +
                                  QStringLiteral("（写成 时:分、时:分:秒 或 时:分:秒.毫秒，"
                                                 "如 20:30:15.250）")};
    }
    // Now is read once, so the conversion and the refusal both judge the same instant.
    const velmora::SystemTime now = velmora::real_system_clock().now();
    std::optional<velmora::SystemTime> moment = velmora::moment_today(*time_of_day, now);
    if (!moment) {
        return {std::nullopt, QStringLiteral("无法换算成本地时间的开始时刻：") + typed};
    }
    if (std::optional<std::string> refused = velmora::timed_start_refusal(*moment, now)) {
        return {std::nullopt, QString::fromStdString(*refused)};
    }
    return {moment, {}};
}

}  // namespace

std::optional<TimedStartChoice> ask_timed_start(QWidget* parent) {
    QInputDialog dialog(parent);
    dialog.setObjectName(QLatin1String(timed_start_dialog_name));
    dialog.setWindowTitle(QStringLiteral("定时开始"));
    dialog.setLabelText(question());
    dialog.setOkButtonText(QStringLiteral("开始倒计时"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The text is checked only after the dialog has closed, so a refused time does not reopen it.
    return choice_of(dialog.textValue());
}
