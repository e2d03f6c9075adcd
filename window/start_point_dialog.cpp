/*
 * Builds the dialog that asks where in a tune its play starts, checks the moment typed when OK is
 * pressed, and measures a file's length for the caller to pass in. The constructor lays out the
 * tune's name, its length and an entry field. accept() parses the field and either keeps the
 * moment and closes, or shows the reason in a hidden label and stays open. length_of is static, so
 * the length can be found before a dialog is built.
 */
#include "start_point_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/play_plan.h"
#include "velmora/core/play/play_progress.h"
#include "velmora/core/text/moment_text.h"

namespace {

QString moment_of(std::chrono::nanoseconds moment) {
    return QString::fromStdString(velmora::moment_text(moment));
}

}  // namespace

StartPointDialog::StartPointDialog(const QString& name, std::chrono::nanoseconds length,
                                   QWidget* parent)
    // To the millisecond, rounded up, as a start point is written: the length shown is taken.
    : QDialog(parent), length_(std::chrono::ceil<std::chrono::milliseconds>(length)) {
    setWindowTitle(QStringLiteral("从…开始播放"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout();
    auto* tune = new QLabel(name);
    tune->setWordWrap(true);
    fields->addRow(QStringLiteral("曲目："), tune);
    fields->addRow(QStringLiteral("乐曲长度："), new QLabel(moment_of(length)));
    // The field starts at the first moment and is selected, so typing replaces it at once.
    field_ = new QLineEdit(QStringLiteral("0:00"));
    field_->setPlaceholderText(QStringLiteral("分:秒 或 分:秒.毫秒，如 1:05.250"));
    field_->selectAll();
    fields->addRow(QStringLiteral("开始时刻："), field_);
    layout->addLayout(fields);
    problem_ = new QLabel();
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("播放"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &StartPointDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StartPointDialog::reject);
    layout->addWidget(buttons);
}

// Both refusals fall through to show the label below; only a moment that is taken returns early.
void StartPointDialog::accept() {
    std::optional<std::chrono::nanoseconds> typed =
        velmora::parse_start_point(field_->text().trimmed().toStdString());
    if (!typed) {
        problem_->setText(QStringLiteral("时间无效：%1（写成 分:秒 或 分:秒.毫秒，如 1:05.250）")
                              .arg(field_->text()));
    } else if (*typed > length_) {
        // length_ already holds whole milliseconds, so this cast loses nothing.
        problem_->setText(QString::fromStdString(velmora::start_past_end_text(
            *typed, std::chrono::duration_cast<std::chrono::milliseconds>(length_))));
    } else {
        start_point_ = *typed;
        QDialog::accept();
        return;
    }
    problem_->show();
    field_->setFocus();
    field_->selectAll();
}

// The play is planned with the settings in force for this path, and its seconds_scale turns the
// file's time into play time.
std::chrono::nanoseconds StartPointDialog::length_of(const std::string& path) {
    const velmora::MidiFile file = velmora::MidiFile::open(std::filesystem::u8path(path));
    velmora::PlayPlan plan = velmora::plan_play(file, velmora::plan_settings_in_force(path));
    return velmora::tune_length(file, plan.seconds_scale);
}
