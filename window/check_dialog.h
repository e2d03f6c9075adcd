// The check of one tune in the window: the lines of --check in a table and the tune's picture,
// which can be saved as a PNG file.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTableWidget>

#include "tune_picture.h"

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
    // The reason when the file could not be read; hidden otherwise.
    QLabel* failureLabel = nullptr;
    QPushButton* savePictureButton = nullptr;

private:
    // "保存图片…": asks where, then saves; says on the console what became of it.
    void ask_and_save_picture();
    void add_line(const QString& label, const QString& value);

    QString name_;
};
