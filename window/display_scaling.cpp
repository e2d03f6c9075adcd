#include "display_scaling.h"

#include <QGuiApplication>

namespace velmora {

void enable_display_scaling() {
    if (!desktop_sets_a_scale()) {
        return;
    }
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Pictures such as the warning box's icon come at the display's resolution, not enlarged.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Qt 5 rounds 1.5 to 2 unless told otherwise: 150 % must give 1.5.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

}  // namespace velmora
