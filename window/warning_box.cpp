/*
 * Shows a warning in a modal box that blocks until it is closed.
 */
#include "warning_box.h"

#include <QMessageBox>

void show_warning(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), text);
    box.exec();
}
