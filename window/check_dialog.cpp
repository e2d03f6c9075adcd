/*
 * Builds a dialog around one tune. The constructor opens the MIDI file; when that works,
 * show_check fills the report table, the refusal note, the picture and the suggested
 * transposition, and split_box adds the controls for splitting the tune among players. When
 * opening throws, the reason takes the failure label, the table hides, picture saving is disabled
 * and the split widgets stay null. show_check stores the settings it used in settings_, and
 * show_split reads them together with file_, so a split follows the latest check. use_suggestion
 * saves the transposition and calls show_check again, which rebuilds its widgets in place.
 */
#include "check_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "saved_file_name.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/report/fit_lines.h"
#include "velmora/core/report/part_lines.h"
#include "velmora/core/report/part_split.h"
#include "velmora/core/report/tune_fit.h"
#include "velmora/core/report/tune_notes.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/tune_choices.h"
#include "velmora/core/text/console_text.h"
#include "warning_box.h"

namespace {

// The picture as it is saved: wide enough for a long tune's short notes.
const QSize saved_picture_size(1600, 720);

// Converts the bytes as UTF-8, which is how QString::fromStdString reads them.
QString text_of(const std::string& text) {
    return QString::fromStdString(text);
}

// A table of lines, a label and its value in each row, that is only read.
QTableWidget* line_table(const QString& object_name) {
    // Starts with no rows and two columns, the label and the value; add_line appends the rows.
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

// Appends one row at the end; the table takes ownership of both items.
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
    : QDialog(parent), name_(name), path_(path.toStdString()), play_running_(play_running) {
    setWindowTitle(QStringLiteral("检查：") + name);
    layout_ = new QVBoxLayout(this);

    // The failure label goes above the table, so a refusal from show_check or an opening failure
    // reads first; the table takes stretch 2.
    reportTable = line_table(QStringLiteral("reportTable"));
    failureLabel = new QLabel();
    failureLabel->setObjectName(QStringLiteral("failureLabel"));
    failureLabel->setWordWrap(true);
    failureLabel->hide();
    layout_->addWidget(failureLabel);
    layout_->addWidget(reportTable, 2);

    savePictureButton = new QPushButton(QStringLiteral("保存图片…"));
    savePictureButton->setObjectName(QStringLiteral("savePictureButton"));
    useSuggestionButton = new QPushButton();
    useSuggestionButton->setObjectName(QStringLiteral("useSuggestionButton"));
    // The catch covers show_check and split_box as well as the opening, so a failure in any of
    // them leaves the dialog showing the reason.
    try {
        file_ = std::make_unique<velmora::MidiFile>(
            velmora::MidiFile::open(std::filesystem::u8path(path_)));
        show_check();
        // Added after show_check, so the split box sits under the picture that show_check has just
        // put below the table.
        layout_->addWidget(split_box(), 2);
    } catch (const std::exception& failure) {
        // When opening fails, no picture is made, so save_picture gives false even if a save were
        // asked for.
        failureLabel->setText(QStringLiteral("ERR:") + text_of(failure.what()));
        failureLabel->show();
        reportTable->hide();
        savePictureButton->setEnabled(false);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->addButton(useSuggestionButton, QDialogButtonBox::ActionRole);
    buttons->addButton(savePictureButton, QDialogButtonBox::ActionRole);
    // The box shows each button that it lays out: without a suggestion, this one goes again.
    useSuggestionButton->setVisible(suggestion_.has_value());
    connect(useSuggestionButton, &QPushButton::clicked, this, &CheckDialog::use_suggestion);
    connect(savePictureButton, &QPushButton::clicked, this, &CheckDialog::ask_and_save_picture);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout_->addWidget(buttons);
    // splitTable stays null when the file could not be read, so this order is set only when the
    // split box exists.
    if (splitTable != nullptr) {
        // Down the dialog: the report, the split, then the buttons.
        setTabOrder(reportTable, playersBox);
        setTabOrder(playersBox, splitButton);
        setTabOrder(splitButton, splitTable);
        setTabOrder(splitTable, useSuggestionButton);
        setTabOrder(useSuggestionButton, savePictureButton);
    }
    resize(760, 800);
}

void CheckDialog::show_check() {
    // The settings in force for this file: settings_ keeps the plan settings derived from them for
    // show_split, and frame_ms below is read from the same record.
    const velmora::ConfigureRecord in_force = velmora::configure_for_file(path_);
    settings_ = velmora::plan_settings_from(in_force);
    const velmora::MidiFile& file = *file_;
    // A play of such a choice is refused: said above the counts, as --check says it first.
    const std::optional<std::string> empty_choice = velmora::empty_choice_text(file, settings_);
    // value_or clears any older text on a rerun, and the label is hidden when there is no such
    // text.
    failureLabel->setText(text_of(empty_choice.value_or(std::string())));
    failureLabel->setVisible(empty_choice.has_value());

    const velmora::FitReport report = velmora::fit_report(file, settings_);
    // Clears the rows of an earlier run, since use_suggestion calls this again.
    reportTable->setRowCount(0);
    for (const velmora::ReportLine& line : velmora::fit_report_lines(report)) {
        add_line(*reportTable, text_of(line.label), text_of(line.value));
    }
    // While a play runs, the missed-strikes count is replaced by a note telling the player to
    // check again after stopping.
    if (play_running_) {
        add_line(*reportTable, QStringLiteral("每秒读取 60 次按键的游戏漏掉的敲击"),
                 QStringLiteral("演奏时不统计，停止演奏后再检查即可看到"));
    } else {
        const velmora::ReportLine missed =
            velmora::missed_strikes_line(file, report, in_force.number("frame_ms"));
        add_line(*reportTable, text_of(missed.label), text_of(missed.value));
    }
    fit_columns(*reportTable);

    // A new picture on each run, from the tune's notes, the plan's base note and the tune's length
    // in seconds.
    auto* picture =
        new TunePicture(velmora::tune_notes(file, report), report.plan.base_note, report.seconds);
    picture->setObjectName(QStringLiteral("tunePicture"));
    // On the first run the picture goes after the table with stretch 3; later the new picture
    // takes the old one's place, and both the layout item that replaceWidget returns and the old
    // widget are deleted.
    if (tunePicture == nullptr) {
        layout_->addWidget(picture, 3);
    } else {
        delete layout_->replaceWidget(tunePicture, picture);
        delete tunePicture;
    }
    tunePicture = picture;

    // The button text is set only when there is a suggestion, and the button is hidden without
    // one, so a stale text never shows.
    suggestion_ = velmora::suggested_transpose(report);
    if (suggestion_) {
        useSuggestionButton->setText(
            QStringLiteral("使用建议移调 %1").arg(text_of(velmora::signed_text(*suggestion_))));
    }
    useSuggestionButton->setVisible(suggestion_.has_value());
}

void CheckDialog::use_suggestion() {
    // suggestion_ holds a value here, since its button is visible only then; this tune's own
    // choices are read so that only the transpose entry changes.
    velmora::TuneChoices choices = velmora::tune_choices(velmora::configure, name_.toStdString());
    const int for_every_tune =
        velmora::configure_value(velmora::settings_for_every_tune(velmora::configure), "transpose");
    // When the suggestion equals the value shared by every tune, the tune's own entry is dropped
    // so the shared value applies; otherwise the suggestion becomes the tune's own. With a shared
    // transpose of 2 and a suggestion of +2, the entry is erased.
    if (*suggestion_ == for_every_tune) {
        choices.erase("transpose");
    } else {
        choices["transpose"] = *suggestion_;
    }
    try {
        velmora::save_tune_choices(name_.toStdString(), choices);
    } catch (const velmora::SettingsError& failure) {
        show_warning(QString::fromUtf8(failure.what()));
        return;
    }
    // The check again, as the next play will be.
    show_check();
}

QGroupBox* CheckDialog::split_box() {
    auto* box = new QGroupBox(QStringLiteral("合奏分配"));
    auto* rows = new QVBoxLayout(box);
    auto* choice = new QHBoxLayout();
    playersBox = new QSpinBox();
    playersBox->setObjectName(QStringLiteral("playersBox"));
    // The spin box allows only the player counts from fewest_players to most_players.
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
    // The split uses the file and settings of the latest check, and its lines replace those of any
    // earlier press.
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
    // False when no picture was made or when the PNG cannot be saved; the image is rendered at
    // saved_picture_size, not at the size shown on screen.
    return tunePicture != nullptr && tunePicture->image(saved_picture_size).save(path, "PNG");
}

void CheckDialog::ask_and_save_picture() {
    // ask_and_save gets the tune's name, the extension and the filter, and the saving itself as a
    // callback that returns whether it worked.
    ask_and_save(this, QStringLiteral("图片"), name_, QStringLiteral(".png"),
                 QStringLiteral("PNG 图片 (*.png)"),
                 [this](const QString& path) { return save_picture(path); });
}
