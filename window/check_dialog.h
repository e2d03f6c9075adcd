// The check of one tune in the window: the lines of --check in a table and the tune's picture,
// which can be saved as a PNG file; the suggested transposition is one press away.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <string>

#include "tune_picture.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/play/play_plan.h"

class CheckDialog : public QDialog {
    Q_OBJECT

public:
    // Checks the file at `path` (the entry `name` of midi/) under the settings in force. The
    // strikes that a 60 Hz game misses are counted from the keys that a play begun now finds
    // held, which a running play changes as it goes: with `play_running` that line is left for
    // a check while nothing plays.
    CheckDialog(const QString& name, const QString& path, bool play_running,
                QWidget* parent = nullptr);

    // Saves the picture as PNG at `path`; gives false when it could not be written.
    bool save_picture(const QString& path) const;

    // The table of the report's lines: a label and its value in each row.
    QTableWidget* reportTable = nullptr;
    // The tune's picture; null when the file could not be read.
    TunePicture* tunePicture = nullptr;
    // The reason when the file could not be read, or when the tune's channels or tracks take
    // none of its notes; hidden otherwise.
    QLabel* failureLabel = nullptr;
    QPushButton* savePictureButton = nullptr;
    // "使用建议移调 +2": makes the suggested transposition this tune's own and checks again;
    // hidden when there is no suggestion.
    QPushButton* useSuggestionButton = nullptr;
    // The split among players: their number, "分配" and the lines of the split, one a row;
    // null when the file could not be read.
    QSpinBox* playersBox = nullptr;
    QPushButton* splitButton = nullptr;
    QTableWidget* splitTable = nullptr;

private:
    // Fills the table, the picture and the suggestion from the settings in force for the tune.
    void show_check();
    // The suggestion's button: saves the transposition as this tune's, then checks again.
    void use_suggestion();
    // "保存图片…": asks where, then saves; says on the console what became of it.
    void ask_and_save_picture();
    // The part where the tune is split among players.
    QGroupBox* split_box();
    // "分配": the split of the tune among the players in playersBox, into splitTable.
    void show_split();

    QString name_;
    std::string path_;
    bool play_running_;
    QVBoxLayout* layout_ = nullptr;
    // The tune and its settings, kept for the split; null when the file could not be read.
    std::unique_ptr<velmora::MidiFile> file_;
    velmora::PlanSettings settings_;
    // The transposition that the check suggests; nothing without one.
    std::optional<int> suggestion_;
};
