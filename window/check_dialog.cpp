#include "check_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>

#include "saved_file_name.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/report/fit_lines.h"
#include "velmora/core/report/part_lines.h"
#include "velmora/core/report/part_split.h"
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

// A table of lines, a label and its value in each row, that is only read.
QTableWidget* line_table(const QString& object_name) {
    auto* table = new QTableWidget(0, 2);
    table->setObjectName(object_name);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Each row as high as its wrapped text at the width the column has once shown.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the table for the buttons, as in a dialog's other fields.
    table->setTabKeyNavigation(false);
    table->setWordWrap(true);
    return table;
}

void add_line(QTableWidget& table, const QString& label, const QString& value) {
    const int row = table.rowCount();
    table.insertRow(row);
    table.setItem(row, 0, new QTableWidgetItem(label));
    table.setItem(row, 1, new QTableWidgetItem(value));
}

// Sizes the label column to its texts and gives the values the rest.
void fit_columns(QTableWidget& table) {
    table.resizeColumnToContents(0);
    table.horizontalHeader()->setStretchLastSection(true);
}

}  // namespace

CheckDialog::CheckDialog(const QString& name, const QString& path, bool play_running,
                         QWidget* parent)
    : QDialog(parent), name_(name) {
    setWindowTitle(QStringLiteral("检查：") + name);
    auto* layout = new QVBoxLayout(this);

    reportTable = line_table(QStringLiteral("reportTable"));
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
        file_ = std::make_unique<velmora::MidiFile>(
            velmora::MidiFile::open(std::filesystem::u8path(file_path)));
        const velmora::MidiFile& file = *file_;
        const velmora::ConfigureRecord in_force = velmora::configure_for_file(file_path);
        settings_ = velmora::plan_settings_from(in_force);
        const velmora::FitReport report = velmora::fit_report(file, settings_);
        for (const velmora::ReportLine& line : velmora::fit_report_lines(report)) {
            add_line(*reportTable, text_of(line.label), text_of(line.value));
        }
        if (play_running) {
            add_line(*reportTable, QStringLiteral("每秒读取 60 次按键的游戏漏掉的敲击"),
                     QStringLiteral("演奏时不统计，停止演奏后再检查即可看到"));
        } else {
            const velmora::ReportLine missed =
                velmora::missed_strikes_line(file, report, in_force.number("frame_ms"));
            add_line(*reportTable, text_of(missed.label), text_of(missed.value));
        }
        tunePicture = new TunePicture(velmora::tune_notes(file, report), report.plan.base_note,
                                      report.seconds);
        tunePicture->setObjectName(QStringLiteral("tunePicture"));
        layout->addWidget(tunePicture, 3);
        layout->addWidget(split_box(), 2);
    } catch (const std::exception& failure) {
        failureLabel->setText(QStringLiteral("ERR:") + text_of(failure.what()));
        failureLabel->show();
        reportTable->hide();
        savePictureButton->setEnabled(false);
    }
    fit_columns(*reportTable);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->addButton(savePictureButton, QDialogButtonBox::ActionRole);
    connect(savePictureButton, &QPushButton::clicked, this, &CheckDialog::ask_and_save_picture);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (splitTable != nullptr) {
        // Down the dialog: the report, the split, then the buttons.
        setTabOrder(reportTable, playersBox);
        setTabOrder(playersBox, splitButton);
        setTabOrder(splitButton, splitTable);
        setTabOrder(splitTable, savePictureButton);
    }
    resize(760, 800);
}

QGroupBox* CheckDialog::split_box() {
    auto* box = new QGroupBox(QStringLiteral("合奏分配"));
    auto* rows = new QVBoxLayout(box);
    auto* choice = new QHBoxLayout();
    playersBox = new QSpinBox();
    playersBox->setObjectName(QStringLiteral("playersBox"));
    playersBox->setRange(velmora::fewest_players, velmora::most_players);
    playersBox->setSuffix(QStringLiteral(" 人"));
    splitButton = new QPushButton(QStringLiteral("分配"));
    splitButton->setObjectName(QStringLiteral("splitButton"));
    choice->addWidget(new QLabel(QStringLiteral("合奏人数：")));
    choice->addWidget(playersBox);
    choice->addWidget(splitButton);
    choice->addStretch();
    rows->addLayout(choice);
    splitTable = line_table(QStringLiteral("splitTable"));
    rows->addWidget(splitTable);
    connect(splitButton, &QPushButton::clicked, this, &CheckDialog::show_split);
    return box;
}

void CheckDialog::show_split() {
    // The split searches while the player waits: a large tune may take a moment.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int players = playersBox->value();
    const std::vector<velmora::ReportLine> lines =
        velmora::part_split_lines(velmora::split_parts(*file_, players, settings_), players);
    splitTable->setRowCount(0);
    for (const velmora::ReportLine& line : lines) {
        add_line(*splitTable, text_of(line.label), text_of(line.value));
    }
    fit_columns(*splitTable);
    QApplication::restoreOverrideCursor();
}

bool CheckDialog::save_picture(const QString& path) const {
    return tunePicture != nullptr && tunePicture->image(saved_picture_size).save(path, "PNG");
}

void CheckDialog::ask_and_save_picture() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存图片"), saved_file_name(name_, QStringLiteral(".png")),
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
