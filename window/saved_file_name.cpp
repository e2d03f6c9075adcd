/*
 * Suggests a save name derived from a tune's file name and runs the save dialog, passing the
 * chosen path to the caller's writer and reporting the result.
 */
#include "saved_file_name.h"

#include <QFileDialog>

#include "velmora/core/text/console_text.h"
#include "warning_box.h"

QString saved_file_name(const QString& name, const QString& extension) {
    QString base = name;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 is kept as part of the name: "song.mid" with ".png" gives "song.png", but
    // ".mid" gives ".mid.png".
    if (dot > 0) {
        base.truncate(dot);
    }
    return base + extension;
}

void ask_and_save(QWidget* parent, const QString& thing, const QString& tune_name,
                  const QString& extension, const QString& filter,
                  const std::function<bool(const QString&)>& save) {
    const QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("保存") + thing, saved_file_name(tune_name, extension), filter);
    // A cancelled dialog gives an empty path, so nothing is written or printed.
    if (path.isEmpty()) {
        return;
    }
    if (!save(path)) {
        const QString text = thing + QStringLiteral("保存失败：") + path;
        show_warning(text);
        velmora::print_line(text.toStdString());
        return;
    }
    velmora::print_line((thing + QStringLiteral("已保存：") + path).toStdString());
}
