// What the window tests share: a working folder with settings and a midi/ folder, the
// program's standard output caught in a file, warning boxes closed as a user would, and MIDI
// files for the player.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace velmora::testing {

// A temporary folder made the working directory for the object's life, with a configure.json
// so that no settings dialogue runs. The settings fix the lowest row at C4.
class WorkingFolder {
public:
    WorkingFolder();
    ~WorkingFolder();
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path midi() const { return path() / "midi"; }

private:
    TemporaryFolder folder_;
    std::filesystem::path previous_;
};

// Sends the standard output (file descriptor 1) to a file for the object's life.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far.
    std::string text() const;

private:
    int saved_fd_ = -1;
    int file_fd_ = -1;
};

struct SeenBox {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    bool modal;
    bool has_parent;
    std::string output_before;  // the standard output at the moment the box showed
};

// Watches for modal message boxes and closes each with its default button, after calling
// `on_box` (if set) while the box is still open.
class WarningBoxCloser : public QObject {
public:
    explicit WarningBoxCloser(const StdoutCapture& output,
                              std::function<void(const SeenBox&)> on_box = {});
    const std::vector<SeenBox>& boxes() const { return boxes_; }

private:
    void close_open_box();

    const StdoutCapture& output_;
    std::function<void(const SeenBox&)> on_box_;
    QTimer timer_;
    std::vector<SeenBox> boxes_;
};

// A one-track file at 480 ticks a quarter and 120 beats a minute (a tick is 1/960 s). Each
// note is (start tick, length in ticks, note number).
struct TimedNote {
    std::uint32_t start;
    std::uint32_t length;
    int note;
};
std::string midi_of_notes(const std::vector<TimedNote>& notes);

using MakeTest = std::function<std::unique_ptr<QObject>()>;

// Runs the QtTest object that `make_test` makes under a QApplication that goes on when its last
// window closes, with QtTest's `arguments` (the program's own when not given) and its log on
// the error output, since the cases catch the standard output. Gives QtTest's exit status.
int run_window_test(int argc, char** argv, const MakeTest& make_test,
                    std::optional<QStringList> arguments = std::nullopt);

// The main of a window test at the display that DISPLAY names: gives 77 (skipped) when DISPLAY
// is not set, or else run_window_test's status, with one connection to the display held
// throughout.
int window_test_main(int argc, char** argv, const MakeTest& make_test);

}  // namespace velmora::testing
