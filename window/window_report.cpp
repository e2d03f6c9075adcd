/*
 * Forwards each play text to the window through the callback, before the console prints it.
 */
#include "window_report.h"

#include <string>
#include <utility>

WindowReport::WindowReport(std::function<void(const QString&)> send_text)
    : send_text_(std::move(send_text)) {}

void WindowReport::play_text(std::string_view text) {
    send_text_(QString::fromStdString(std::string(text)));
    ConsoleReport::play_text(text);
}
