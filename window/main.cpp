#include <QApplication>

#include "play_window.h"

namespace {

// The window edition: the window, then Qt's event loop until Esc or the window's close button.
// Gives the loop's result as the exit status.
int window_main(int& argc, char** argv) {
    QApplication application(argc, argv);
    playWindow window;
    window.show();
    return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
    return window_main(argc, argv);
}
