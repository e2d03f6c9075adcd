#include <QApplication>
#include <QtPlugin>

#include "display_scaling.h"
#include "elevated_start.h"
#include "platform_parts.h"
#include "play_window.h"
#include "velmora/platform/key_input.h"

#ifdef VELMORA_STATIC_QT_PLUGINS
Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
#endif

namespace {

// The window edition: the window, then Qt's event loop until Esc or the window's close button.
// Gives the loop's result as the exit status.
int window_main(int& argc, char** argv) {
    velmora::enable_display_scaling();
    QApplication application(argc, argv);
    playWindow window;
    window.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    velmora::hand_platform_to_core();
    velmora::platform::release_keys_on_termination();
    return velmora::run_elevated([&]() -> int { return window_main(argc, argv); });
}
