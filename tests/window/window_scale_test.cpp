// The real playWindow on an X display scaled as a desktop scales it (Xft.dpi, set with xrdb on
// an Xvfb of the test's own): the window and its warning box grow by the exact factor, and no
// text is cut. Run once per scale:
//   window_scale_test --xft-dpi 144|none [QtTest options]
// where "none" leaves Xft.dpi unset, as on an X server without a desktop.
#include <xcb/xcb.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QtTest>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "display_scaling.h"
#include "play_window.h"
#include "window_test_support.h"

using velmora::testing::ChildOptions;
using velmora::testing::ChildProcess;
using velmora::testing::StdoutCapture;
using velmora::testing::WarningBoxCloser;
using velmora::testing::WorkingFolder;

namespace {

// The window's size in logical pixels, which is its size at 100 %.
const QSize window_size(360, 400);
// A name that fits the list at 100 % with room to spare.
const std::string long_name = "一首名字相当长的曲子（钢琴独奏版）.mid";

// The display's Xft.dpi for this run; nothing for "none".
std::optional<int> xft_dpi;

std::filesystem::path program_on_path(const std::string& name) {
    QString found = QStandardPaths::findExecutable(QString::fromStdString(name));
    if (found.isEmpty()) {
        throw std::runtime_error(name + " was not found on PATH");
    }
    return found.toStdString();
}

// An Xvfb of the test's own, large enough for the window at 200 %, that keeps its root
// window's resources when its last client leaves (-noreset). Points DISPLAY at it.
class PrivateDisplay {
public:
    explicit PrivateDisplay(std::optional<int> dpi) {
        ChildOptions options;
        options.arguments = {"-displayfd",   "1",         "-screen", "0",
                             "1600x1200x24", "-nolisten", "tcp",     "-noreset"};
        server_ = std::make_unique<ChildProcess>(program_on_path("Xvfb"), options);
        if (!server_->wait_for_output("\n")) {
            throw std::runtime_error("Xvfb gave no display number: " + server_->error_output());
        }
        const std::string display = ":" + server_->output().substr(0, server_->output().find('\n'));
        ::setenv("DISPLAY", display.c_str(), 1);
        if (dpi) {
            // As a desktop, or a user's ~/.Xresources, sets it.
            ChildOptions xrdb_options;
            xrdb_options.arguments = {"-nocpp", "-merge"};
            ChildProcess xrdb(program_on_path("xrdb"), xrdb_options);
            xrdb.write_stdin("Xft.dpi: " + std::to_string(*dpi) + "\n");
            xrdb.close_stdin();
            if (xrdb.wait_exit() != 0) {
                throw std::runtime_error("xrdb failed: " + xrdb.error_output());
            }
        }
    }

private:
    std::unique_ptr<ChildProcess> server_;
};

qreal expected_scale() {
    return xft_dpi ? *xft_dpi / 96.0 : 1.0;
}

int device_pixels(int logical) {
    return static_cast<int>(std::lround(logical * expected_scale()));
}

// The size of X window `window` as the X server has it, in device pixels.
QSize x_window_size(WId window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, static_cast<xcb_drawable_t>(window)), nullptr);
    QSize size = geometry != nullptr ? QSize(geometry->width, geometry->height) : QSize();
    std::free(geometry);
    xcb_disconnect(connection);
    return size;
}

// Whether `pixel` differs clearly from `background`: a glyph's ink, not the background.
bool is_ink(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
               std::abs(qBlue(pixel) - qBlue(background)) >
           96;
}

// The rows [first, last] of each line of text in the part of `picture` at columns from `left`
// on and rows [top, bottom): runs of rows with ink, in order.
std::vector<std::pair<int, int>> text_lines(const QImage& picture, int left, int top, int bottom,
                                            QRgb background) {
    std::vector<std::pair<int, int>> lines;
    bool in_line = false;
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height()); ++y) {
        bool ink = false;
        for (int x = std::max(left, 0); x < picture.width() && !ink; ++x) {
            ink = is_ink(picture.pixel(x, y), background);
        }
        if (ink && !in_line) {
            lines.emplace_back(y, y);
        }
        if (ink) {
            lines.back().second = y;
        }
        in_line = ink;
    }
    return lines;
}

// The rightmost column with ink in rows [first, last] of `picture`, from column `left` on,
// as a distance from `left`; -1 when those rows hold none.
int rightmost_ink(const QImage& picture, int left, std::pair<int, int> rows, QRgb background) {
    for (int x = picture.width() - 1; x >= left; --x) {
        for (int y = rows.first; y <= rows.second; ++y) {
            if (is_ink(picture.pixel(x, y), background)) {
                return x - left;
            }
        }
    }
    return -1;
}

// `label` as it draws itself with nothing around it to cut it: a label of its own with the
// same text and font, at its size hint, on the window's background, at the display's scale.
QImage uncut_picture(const QLabel& label, QRgb background) {
    QLabel alone(label.text());
    alone.setFont(label.font());
    alone.setAlignment(label.alignment());
    alone.resize(alone.fontMetrics().size(0, alone.text()) + QSize(2, 2));
    const qreal scale = label.devicePixelRatioF();
    QImage picture(alone.size() * scale, QImage::Format_RGB32);
    picture.setDevicePixelRatio(scale);
    picture.fill(background);
    alone.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// What the window's picture shows of `label` in its rows [top, bottom) (device pixels) holds
// each of the label's lines of text and each to its last character: its lines end where those
// of the label's uncut picture end. A line cut by the window's edge ends sooner; one hidden
// under the list is missing.
void check_every_line_is_whole(const QLabel& label, const QImage& window_picture, int top,
                               int bottom, QRgb background) {
    const qreal scale = label.devicePixelRatioF();
    const QImage alone = uncut_picture(label, background);
    const int left =
        static_cast<int>(std::lround(label.mapTo(label.window(), QPoint()).x() * scale));
    const QStringList texts = label.text().split(QLatin1Char('\n'));
    const auto expected = text_lines(alone, 0, 0, alone.height(), background);
    const auto shown = text_lines(window_picture, left, top, bottom, background);
    QCOMPARE(expected.size(), static_cast<std::size_t>(texts.size()));
    QCOMPARE(shown.size(), expected.size());
    // Positions round differently at fractional scales, and anti-aliasing blurs the edge.
    const int tolerance = 2;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int uncut_end = rightmost_ink(alone, 0, expected[i], background);
        const int shown_end = rightmost_ink(window_picture, left, shown[i], background);
        QVERIFY2(std::abs(shown_end - uncut_end) <= tolerance,
                 qPrintable(QStringLiteral("line \"%1\" ends at %2 device pixels, uncut at %3")
                                .arg(texts[static_cast<int>(i)])
                                .arg(shown_end)
                                .arg(uncut_end)));
    }
}

// The label's size hint fits its geometry, and its text, laid out from the label's top-left
// corner, lies inside the label and inside the window. (The labels' minimum width, 360, is wider
// than the room the layout has: their right ends lie beyond the window's edge at every scale.)
void check_text_fits(const QLabel& label) {
    const QPoint at = label.mapTo(label.window(), QPoint(0, 0));
    const QRect text(at, label.fontMetrics().size(0, label.text()));
    const QRect placed(at, label.size());
    QVERIFY(label.sizeHint().width() <= placed.width() &&
            label.sizeHint().height() <= placed.height());
    QVERIFY2(placed.contains(text) && label.window()->rect().contains(text),
             qPrintable(QStringLiteral("\"%1\" needs %2×%3 at (%4, %5); the label is %6×%7")
                            .arg(label.text())
                            .arg(text.width())
                            .arg(text.height())
                            .arg(text.x())
                            .arg(text.y())
                            .arg(placed.width())
                            .arg(placed.height())));
}

}  // namespace

class WindowScaleTest : public QObject {
    Q_OBJECT

private slots:
    void the_screen_has_the_exact_factor() {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), expected_scale());
    }

    void the_window_grows_by_the_factor_and_no_text_is_cut() {
        WorkingFolder folder;
        std::filesystem::create_directories(folder.midi());
        velmora::testing::write_file(folder.midi() / std::filesystem::u8path(long_name),
                                     velmora::testing::midi_of_notes({{0, 100, 60}}));
        StdoutCapture output;
        WarningBoxCloser closer(output);
        playWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(closer.boxes().empty());

        QCOMPARE(window.size(), window_size);
        const QSize device_size(device_pixels(window_size.width()),
                                device_pixels(window_size.height()));
        QCOMPARE(x_window_size(window.winId()), device_size);

        for (QLabel* label : {window.msgLabel, window.playStatus}) {
            check_text_fits(*label);
        }
        QVERIFY(window.msgLabel->geometry().bottom() < window.playList->geometry().top());
        QVERIFY(window.playList->geometry().bottom() < window.playStatus->geometry().top());

        // The list's name fits as at 100 %: no scroll bar.
        QCOMPARE(window.playList->count(), 1);
        QVERIFY(window.playList->visualItemRect(window.playList->item(0)).right() <
                window.playList->viewport()->width());
        QVERIFY(!window.playList->horizontalScrollBar()->isVisible());

        // What the X server shows of the window.
        QCoreApplication::processEvents();
        const QImage picture = window.screen()
                                   ->grabWindow(window.winId())
                                   .toImage()
                                   .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), device_size);
        const QRgb background = window.palette().color(QPalette::Window).rgb();
        const auto device_row = [&](int logical) {
            return static_cast<int>(std::lround(logical * expected_scale()));
        };
        // The help lines above the list's frame, the status line below it.
        check_every_line_is_whole(*window.msgLabel, picture, 0,
                                  device_row(window.playList->geometry().top()), background);
        check_every_line_is_whole(*window.playStatus, picture,
                                  device_row(window.playList->geometry().bottom() + 1),
                                  picture.height(), background);
    }

    void the_warning_box_grows_by_the_factor() {
        WorkingFolder folder;  // without midi/: the box "没有找到midi文件" comes first
        StdoutCapture output;
        QSize box_size;
        QSize box_device_size;
        bool texts_fit = true;
        WarningBoxCloser closer(output, [&](const velmora::testing::SeenBox&) {
            QWidget* box = QApplication::activeModalWidget();
            box_size = box->size();
            box_device_size = x_window_size(box->winId());
            for (QLabel* label : box->findChildren<QLabel*>()) {
                const QRect text(label->mapTo(box, QPoint(0, 0)), label->sizeHint());
                if (!label->text().isEmpty()) {
                    texts_fit = texts_fit && label->isVisible() && box->rect().contains(text) &&
                                label->rect().size().expandedTo(text.size()) == label->size();
                }
            }
        });
        playWindow window;
        QCOMPARE(closer.boxes().size(), std::size_t{1});
        QCOMPARE(closer.boxes().front().text, QStringLiteral("没有找到midi文件"));
        QVERIFY(!box_size.isEmpty());
        QCOMPARE(box_device_size,
                 QSize(device_pixels(box_size.width()), device_pixels(box_size.height())));
        QVERIFY(texts_fit);
    }
};

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    const int option = arguments.indexOf(QStringLiteral("--xft-dpi"));
    if (option < 0 || option + 1 >= arguments.size()) {
        std::fputs("usage: window_scale_test --xft-dpi DPI|none [QtTest options]\n", stderr);
        return 2;
    }
    if (arguments[option + 1] != QStringLiteral("none")) {
        xft_dpi = arguments[option + 1].toInt();
    }
    arguments.erase(arguments.begin() + option, arguments.begin() + option + 2);

    PrivateDisplay display(xft_dpi);
    // As the window edition's main does.
    velmora::enable_display_scaling();
    return velmora::testing::run_window_test(
        argc, argv, [] { return std::make_unique<WindowScaleTest>(); }, arguments);
}

#include "window_scale_test.moc"
