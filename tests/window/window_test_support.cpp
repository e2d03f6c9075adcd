#include "window_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "default_settings.h"
#include "display_kept_alive.h"
#include "smf_bytes.h"

namespace velmora::testing {

WorkingFolder::WorkingFolder() : previous_(std::filesystem::current_path()) {
    write_file(path() / "configure.json", settings_file_text(4));
    std::filesystem::current_path(path());
}

WorkingFolder::~WorkingFolder() {
    std::filesystem::current_path(previous_);
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/velmora-stdout-XXXXXX";
    file_fd_ = ::mkstemp(name);
    if (file_fd_ < 0) {
        throw std::runtime_error("mkstemp failed for the captured standard output");
    }
    ::unlink(name);
    saved_fd_ = ::dup(STDOUT_FILENO);
    ::dup2(file_fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    ::dup2(saved_fd_, STDOUT_FILENO);
    ::close(saved_fd_);
    ::close(file_fd_);
}

std::string StdoutCapture::text() const {
    std::string all;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        ssize_t got = ::pread(file_fd_, buffer, sizeof buffer, offset);
        if (got <= 0) {
            return all;
        }
        all.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

WarningBoxCloser::WarningBoxCloser(const StdoutCapture& output,
                                   std::function<void(const SeenBox&)> on_box)
    : output_(output), on_box_(std::move(on_box)) {
    // A box runs its own event loop, in which this timer goes on firing.
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { close_open_box(); });
    timer_.start();
}

void WarningBoxCloser::close_open_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    timer_.stop();
    SeenBox seen{box->icon(),    box->windowTitle(),       box->text(),
                 box->isModal(), box->parent() != nullptr, output_.text()};
    boxes_.push_back(seen);
    if (on_box_) {
        on_box_(seen);
    }
    box->accept();
    timer_.start();
}

std::string midi_of_notes(const std::vector<TimedNote>& notes) {
    struct Edge {
        std::uint32_t tick;
        bool on;
        int note;
    };
    std::vector<Edge> edges;
    for (const TimedNote& n : notes) {
        edges.push_back({n.start, true, n.note});
        edges.push_back({n.start + n.length, false, n.note});
    }
    // At the same tick a note ends before the next one begins.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });
    std::vector<std::string> events;
    std::uint32_t now = 0;
    for (const Edge& e : edges) {
        events.push_back(e.on ? note_on(e.tick - now, e.note) : note_off(e.tick - now, e.note));
        now = e.tick;
    }
    return smf({track(events)}, 0, 480);
}

int run_window_test(int argc, char** argv, const MakeTest& make_test,
                    std::optional<QStringList> arguments) {
    QApplication application(argc, argv);
    // The tests' windows come and go; the last one closing must not end anything.
    QApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<QObject> test = make_test();
    QStringList test_arguments = arguments.value_or(QCoreApplication::arguments());
    // The log goes through a file of its own first: QtTest opens its log file for writing,
    // which would cut short a log that the caller's error output is redirected to.
    TemporaryFolder folder;
    const std::string log = (folder.path() / "qtest.log").string();
    test_arguments << QStringLiteral("-o") << QString::fromStdString(log + ",txt");
    int status = QTest::qExec(test.get(), test_arguments);
    std::string text = read_file(log);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return status;
}

int window_test_main(int argc, char** argv, const MakeTest& make_test) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::puts("SKIP: the window tests need an X display (DISPLAY is not set)");
        return 77;
    }
    DisplayKeptAlive display;
    return run_window_test(argc, argv, make_test);
}

}  // namespace velmora::testing
