// A tune's key sheet in the window: the lines that --keys prints for it, in a read-only text
// view, which can be saved as a UTF-8 text file.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

class KeySheetDialog : public QDialog {
    Q_OBJECT

public:
    // Writes down the strikes of a play of the file at `path` (the entry `name` of midi/) under
    // the settings in force for it, as --keys does; a play that would be refused shows its
    // "ERR:" line instead.
    KeySheetDialog(const QString& name, const QString& path, QWidget* parent = nullptr);

    // Saves the sheet's text as UTF-8 at `path`; gives false when it could not be written.
    bool save_sheet(const QString& path) const;

    // The sheet's text, as --keys prints it.
    QPlainTextEdit* sheetView = nullptr;
    QPushButton* saveSheetButton = nullptr;

private:
    // "保存…": asks where, then saves; says on the console what became of it.
    void ask_and_save_sheet();

    QString name_;
};
