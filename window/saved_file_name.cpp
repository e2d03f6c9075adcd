#include "saved_file_name.h"

QString saved_file_name(const QString& name, const QString& extension) {
    QString base = name;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        base.truncate(dot);
    }
    return base + extension;
}
