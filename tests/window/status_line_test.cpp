// The window's status line on a real X display: a long name shortened in its middle so that
// the time and an error's end stay whole, the pause with the tune, its time and its round,
// and the round beside the name with or without the time.
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStringList>
#include <QtTest>
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "play_window.h"
#include "recording_key_sink.h"
#include "velmora/core/play/instrument.h"
#include "window_scene.h"
#include "window_test_support.h"

namespace {

const std::string long_name =
    "一首名字非常非常长的曲子，长到窗口的状态栏放不下它的整个名字也放不下进度.mid";

// The width in which the status line's text is seen.
int visible_width(const playWindow& window) {
    return window.width() - 2 * window.playStatus->geometry().x();
}

// Whether the status line's text is seen whole: on one line, or wrapped within its height.
bool fits(const playWindow& window) {
    const QLabel& line = *window.playStatus;
    if (line.wordWrap()) {
        return line.heightForWidth(line.width()) <= line.height();
    }
    return line.fontMetrics().horizontalAdvance(line.text()) <= visible_width(window);
}

// The status line's whole text: its tooltip while it is shortened.
QString whole_text(const playWindow& window) {
    const QString tip = window.playStatus->toolTip();
    return tip.isEmpty() ? window.playStatus->text() : tip;
}

// The last line of `output` that begins with `start`.
QString last_line_from(const std::string& output, const std::string& start) {
    std::size_t at = output.rfind("\n" + start);
    std::size_t end = output.find('\n', at + 1);
    return QString::fromStdString(output.substr(at + 1, end - at - 1));
}

}  // namespace

class StatusLineTest : public QObject {
    Q_OBJECT

private:
    // The window with `more_settings` (JSON members) and midi/<name> holding `bytes`.
    struct Scene : velmora::testing::WindowScene {
        Scene(const std::string& more_settings, const std::string& name, const std::string& bytes) {
            write_settings(more_settings);
            write_midi(name, bytes);
            open_window();
        }
    };

private slots:
    void init() { velmora::pressed_key.clear(); }

    void a_long_name_is_shortened_and_the_time_stays_whole() {
        // 2.2 s: one note held to the end.
        Scene scene(R"("show_progress": 1)", long_name,
                    velmora::testing::midi_of_notes({{0, 2112, 60}}));
        playWindow& window = *scene.window;
        const QString name = QString::fromStdString(long_name);

        window.play_tune(name);
        QVERIFY(window.playStatus->text().startsWith(QStringLiteral("开始演奏：")));
        QVERIFY(window.playStatus->text().contains(QStringLiteral("…")));
        QVERIFY(fits(window));
        QCOMPARE(window.playStatus->toolTip(), QStringLiteral("开始演奏：") + name);

        QTRY_VERIFY_WITH_TIMEOUT(
            window.playStatus->text().endsWith(QStringLiteral("　演奏进度：0:02 / 0:02")), 20000);
        QVERIFY(window.playStatus->text().startsWith(name.left(3)));
        QVERIFY(fits(window));
        // The console's lines keep the whole name.
        QVERIFY(scene.output.text().find("\n开始演奏：" + long_name + "\n") != std::string::npos);
    }

    void an_error_keeps_its_end() {
        Scene scene("", long_name, "not a MIDI file");
        playWindow& window = *scene.window;

        window.play_tune(QString::fromStdString(long_name));
        QTRY_VERIFY(window.playStatus->text().startsWith(QStringLiteral("ERR:")));
        const QString error = last_line_from(scene.output.text(), "ERR:");
        QVERIFY(window.playStatus->text().contains(QStringLiteral("…")));
        QTRY_VERIFY(fits(window));
        const QString after_name = error.mid(error.lastIndexOf(QString::fromStdString(long_name)) +
                                             QString::fromStdString(long_name).size());
        QVERIFY(!after_name.isEmpty());
        QVERIFY(window.playStatus->text().endsWith(after_name));
    }

    void a_pause_shows_the_tune_its_time_and_its_round_data() {
        QTest::addColumn<QString>("settings");
        // The status line after the pause (a pattern), and after the play goes on.
        QTest::addColumn<QString>("paused");
        QTest::addColumn<QString>("resumed");
        QTest::newRow("one round, no time") << ""
                                            << "暂停演奏"
                                            << "继续演奏";
        QTest::newRow("the time") << R"("show_progress": 1)"
                                  << "暂停演奏：暂停.mid　演奏进度：0:0\\d / 0:03"
                                  << "继续演奏";
        QTest::newRow("the time and the round")
            << R"("show_progress": 1, "repeat_count": 2)"
            << "暂停演奏：暂停.mid　第 1 / 2 遍　演奏进度：0:0\\d / 0:03"
            << "继续演奏";
        QTest::newRow("the round") << R"("repeat_count": 2)"
                                   << "暂停演奏：暂停.mid　第 1 / 2 遍"
                                   << "继续演奏：暂停.mid　第 1 / 2 遍";
    }

    void a_pause_shows_the_tune_its_time_and_its_round() {
        QFETCH(QString, settings);
        QFETCH(QString, paused);
        QFETCH(QString, resumed);
        // C4 held for 3 s.
        Scene scene(settings.toStdString() + (settings.isEmpty() ? "" : ", ") +
                        R"("pause_chord": "ctrl+shift+p")",
                    "暂停.mid", velmora::testing::midi_of_notes({{0, 2880, 60}}));
        playWindow& window = *scene.window;
        QStringList shown;
        connect(
            &window.playThread, &PlayThread::playSignal, this,
            [&] { shown.append(whole_text(window)); }, Qt::QueuedConnection);
        window.play_tune(QStringLiteral("暂停.mid"));
        QVERIFY(QTest::qWaitFor([&] { return !scene.keys.events().empty(); }, 20000));

        std::thread([&window] { window.playThread.pause_play(); }).join();
        QTRY_COMPARE(shown.size(), 1);
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(paused));
        QVERIFY2(pattern.match(shown.front()).hasMatch(), qPrintable(shown.front()));
        // Held keys are let go at the pause: C4 down, then up.
        QCOMPARE(scene.keys.events().size(), std::size_t{2});

        std::thread([&window] { window.playThread.pause_play(); }).join();
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.back(), resumed);
        window.stop_play_thread();
    }

    void repeats_show_the_round() {
        Scene scene(R"("show_progress": 1, "repeat_count": 2)", "两遍.mid",
                    velmora::testing::midi_of_notes({{0, 10, 60}}));
        playWindow& window = *scene.window;
        QStringList shown;
        connect(
            &window.playThread, &PlayThread::progressSignal, this,
            [&] { shown.append(window.playStatus->text()); }, Qt::QueuedConnection);

        window.play_tune(QStringLiteral("两遍.mid"));
        QTRY_VERIFY_WITH_TIMEOUT(window.playThread.isFinished(), 20000);
        QTRY_VERIFY(!shown.isEmpty());
        QTest::qWait(100);
        QVERIFY(shown.contains(QStringLiteral("两遍.mid　第 1 / 2 遍　演奏进度：0:00 / 0:00")));
        QCOMPARE(window.playStatus->text(),
                 QStringLiteral("两遍.mid　第 2 / 2 遍　演奏进度：0:00 / 0:00"));
    }

    void without_the_time_the_round_stays_beside_the_name_data() {
        QTest::addColumn<QString>("settings");
        // The status line as each round begins, for the first rounds, and once the play ends.
        QTest::addColumn<QStringList>("rounds");
        QTest::addColumn<QString>("ended");
        QTest::newRow("one round") << "" << QStringList{} << "开始演奏：曲.mid";
        QTest::newRow("three rounds")
            << R"("repeat_count": 3)"
            << QStringList{"曲.mid　第 1 / 3 遍", "曲.mid　第 2 / 3 遍", "曲.mid　第 3 / 3 遍"}
            << "曲.mid　第 3 / 3 遍";
        QTest::newRow("the tune's own two rounds")
            << R"("tunes": {"曲.mid": {"repeat_count": 2}})"
            << QStringList{"曲.mid　第 1 / 2 遍", "曲.mid　第 2 / 2 遍"} << "曲.mid　第 2 / 2 遍";
        QTest::newRow("until stopped")
            << R"("repeat_count": 0)" << QStringList{"曲.mid　第 1 遍", "曲.mid　第 2 遍"}
            << "停止演奏";
    }

    void without_the_time_the_round_stays_beside_the_name() {
        QFETCH(QString, settings);
        QFETCH(QStringList, rounds);
        QFETCH(QString, ended);
        Scene scene(settings.toStdString(), "曲.mid",
                    velmora::testing::midi_of_notes({{0, 10, 60}}));
        playWindow& window = *scene.window;
        QStringList shown;
        connect(
            &window.playThread, &PlayThread::roundSignal, this,
            [&] { shown.append(whole_text(window)); }, Qt::QueuedConnection);

        window.play_tune(QStringLiteral("曲.mid"));
        if (ended == QStringLiteral("停止演奏")) {
            // Stopped as the round after the last one looked at begins.
            QTRY_VERIFY_WITH_TIMEOUT(shown.size() > rounds.size(), 20000);
            window.stop_play_thread();
        }
        QTRY_VERIFY_WITH_TIMEOUT(window.playThread.isFinished(), 20000);
        QTest::qWait(100);
        QCOMPARE(shown.mid(0, static_cast<int>(rounds.size())), rounds);
        QCOMPARE(whole_text(window), ended);
        // Each round strikes the tune's one note.
        const std::vector<velmora::testing::KeyEvent> events = scene.keys.events();
        QVERIFY(events.size() >= 2 * std::max<std::size_t>(rounds.size(), 1));
        if (ended != QStringLiteral("停止演奏")) {
            QCOMPARE(events.size(), 2 * std::max<std::size_t>(rounds.size(), 1));
        }
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(argc, argv,
                                              [] { return std::make_unique<StatusLineTest>(); });
}

#include "status_line_test.moc"
