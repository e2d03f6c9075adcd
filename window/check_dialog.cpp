#include "check_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>

#include "velmora/core/midi/midi_file.h"
#include "velmora/core/report/fit_lines.h"
#include "velmora/core/report/tune_fit.h"
#include "velmora/core/report/tune_notes.h"
#include "velmora/core/settings/tune_choices.h"
#include "velmora/core/text/console_text.h"

namespace {

// The picture as it is saved: wide enough for a long tune's short notes.
const QSize saved_picture_size(1600, 720);

QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

CheckDialog::CheckDialog(const QString& name, const QString& path, bool play_running,
                         QWidget* parent)
    : QDialog(parent), name_(name) {
    setWindowTitle(QStringLiteral("检查：") + name);
    auto* layout = new QVBoxLayout(this);

    reportTable = new QTableWidget(0, 2);
    reportTable->setObjectName(QStringLiteral("reportTable"));
    reportTable->horizontalHeader()->hide();
    reportTable->verticalHeader()->hide();
    reportTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportTable->setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the table for the buttons, as in a dialog's other fields.
    reportTable->setTabKeyNavigation(false);
    reportTable->setWordWrap(true);
    failureLabel = new QLabel();
    failureLabel->setObjectName(QStringLiteral("failureLabel"));
    failureLabel->setWordWrap(true);
    failureLabel->hide();
    layout->addWidget(failureLabel);
    layout->addWidget(reportTable, 2);

    savePictureButton = new QPushButton(QStringLiteral("保存图片…"));
    savePictureButton->setObjectName(QStringLiteral("savePictureButton"));
    try {
        const std::string file_path = path.toStdString();
        const velmora::MidiFile file = velmora::MidiFile::open(std::filesystem::u8path(file_path));
        const velmora::ConfigureRecord in_force = velmora::configure_for_file(file_path);
        const velmora::FitReport report =
            velmora::fit_report(file, velmora::plan_settings_from(in_force));
        for (const velmora::ReportLine& line : velmora::fit_report_lines(report)) {
            add_line(text_of(line.label), text_of(line.value));
        }
        if (play_running) {
            add_line(QStringLiteral("每秒读取 60 次按键的游戏漏掉的敲击"),
                     QStringLiteral("演奏时不统计，停止演奏后再检查即可看到"));
        } else {
            const velmora::ReportLine missed =
                velmora::missed_strikes_line(file, report, in_force.number("frame_ms"));
            add_line(text_of(missed.label), text_of(missed.value));
        }
        tunePicture = new TunePicture(velmora::tune_notes(file, report), report.plan.base_note,
                                      report.seconds);
        tunePicture->setObjectName(QStringLiteral("tunePicture"));
        layout->addWidget(tunePicture, 3);
    } catch (const std::exception& failure) {
        failureLabel->setText(QStringLiteral("ERR:") + text_of(failure.what()));
        failureLabel->show();
        reportTable->hide();
        savePictureButton->setEnabled(false);
    }
    reportTable->resizeColumnToContents(0);
    reportTable->horizontalHeader()->setStretchLastSection(true);
    reportTable->resizeRowsToContents();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->addButton(savePictureButton, QDialogButtonBox::ActionRole);
    connect(savePictureButton, &QPushButton::clicked, this, &CheckDialog::ask_and_save_picture);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(760, 700);
}

void CheckDialog::add_line(const QString& label, const QString& value) {
    const int row = reportTable->rowCount();
    reportTable->insertRow(row);
    reportTable->setItem(row, 0, new QTableWidgetItem(label));
    reportTable->setItem(row, 1, new QTableWidgetItem(value));
}

bool CheckDialog::save_picture(const QString& path) const {
    return tunePicture != nullptr && tunePicture->image(saved_picture_size).save(path, "PNG");
}

void CheckDialog::ask_and_save_picture() {
    QString base = name_;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        base.truncate(dot);
    }
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存图片"),
                                                      base + QStringLiteral(".png"),
                                                      QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    if (!save_picture(path)) {
        const QString text = QStringLiteral("图片保存失败：") + path;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), text);
        box.exec();
        velmora::print_line(text.toStdString());
        return;
    }
    velmora::print_line((QStringLiteral("图片已保存：") + path).toStdString());
}
