#include "key_sheet_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QSaveFile>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

#include "saved_file_name.h"
#include "velmora/core/report/key_sheet.h"

namespace {

// The text that --keys prints for the file at `path`: a line per moment, or the "ERR:" line.
std::string key_sheet_text(const std::string& path) {
    std::vector<velmora::StrikeMoment> sheet;
    try {
        sheet = velmora::key_sheet(path);
    } catch (const std::exception& failure) {
        return std::string("ERR:") + failure.what() + '\n';
    }
    std::string text;
    for (const velmora::StrikeMoment& moment : sheet) {
        text += velmora::key_sheet_line(moment) + '\n';
    }
    return text;
}

}  // namespace

KeySheetDialog::KeySheetDialog(const QString& name, const QString& path, QWidget* parent)
    : QDialog(parent), name_(name) {
    setWindowTitle(QStringLiteral("按键谱：") + name);
    auto* layout = new QVBoxLayout(this);

    sheetView = new QPlainTextEdit();
    sheetView->setObjectName(QStringLiteral("sheetView"));
    sheetView->setReadOnly(true);
    sheetView->setLineWrapMode(QPlainTextEdit::NoWrap);
    sheetView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    sheetView->setPlainText(QString::fromStdString(key_sheet_text(path.toStdString())));
    layout->addWidget(sheetView);

    saveSheetButton = new QPushButton(QStringLiteral("保存…"));
    saveSheetButton->setObjectName(QStringLiteral("saveSheetButton"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    buttons->addButton(saveSheetButton, QDialogButtonBox::ActionRole);
    connect(saveSheetButton, &QPushButton::clicked, this, &KeySheetDialog::ask_and_save_sheet);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 640);
}

bool KeySheetDialog::save_sheet(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = sheetView->toPlainText().toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}

void KeySheetDialog::ask_and_save_sheet() {
    ask_and_save(this, QStringLiteral("按键谱"), name_, QStringLiteral(".txt"),
                 QStringLiteral("文本文件 (*.txt)"),
                 [this](const QString& path) { return save_sheet(path); });
}
