// What a play on one of the window's threads tells: what the console is told, and its texts
// sent to the window as well.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

#include "velmora/core/play/play_report.h"

class WindowReport : public velmora::ConsoleReport {
public:
    // `send_text` emits the thread's signal to the window.
    explicit WindowReport(std::function<void(const QString&)> send_text);

    // Sends `text` to the window, then prints it.
    void play_text(std::string_view text) override;

private:
    std::function<void(const QString&)> send_text_;
};
