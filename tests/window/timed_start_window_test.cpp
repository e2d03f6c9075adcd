// "定时开始…" in a tune's menu on the real playWindow at a real X display, with a recording key
// sink in place of the game: the countdown on the status line, the tune's first strike not
// before the moment, the times refused, and a stop during the countdown.
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <memory>

#include "clock_state_line.h"
#include "menu_test_support.h"
#include "play_window.h"
#include "recording_key_sink.h"
#include "timed_start_dialog.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/timing/clock_moment.h"
#include "window_scene.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;

namespace {

using namespace std::chrono_literals;

const QString entry = QStringLiteral("定时开始…");

KeyEvent key_of(int note, bool down) {
    return {velmora::vk.at(velmora::note_map.at(note)), down};
}

// Answers the timed start's dialog with `typed` once it shows, or cancels it when `typed` is
// empty; gives the question it asked.
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(QString typed) : typed_(std::move(typed)) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { answer(); });
        timer_.start();
    }
    const QString& question() const { return question_; }

private:
    void answer() {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != QLatin1String(timed_start_dialog_name)) {
            return;
        }
        timer_.stop();
        question_ = dialog->labelText();
        if (typed_.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setTextValue(typed_);
        dialog->accept();
    }

    QString typed_;
    QString question_;
    QTimer timer_;
};

// The moment `ahead` from now, in whole milliseconds, as a player types it.
velmora::SystemTime moment_ahead(std::chrono::milliseconds ahead) {
    return std::chrono::ceil<std::chrono::milliseconds>(velmora::real_system_clock().now() + ahead);
}

QString typed_moment(velmora::SystemTime moment) {
    return QString::fromStdString(velmora::local_time_text(moment));
}

}  // namespace

class TimedStartWindowTest : public QObject {
    Q_OBJECT

private:
    struct Scene : velmora::testing::WindowScene {
        // midi/甲.mid, one note of C4, and the window showing it.
        playWindow& open_tune_window() {
            write_midi("甲.mid", velmora::testing::midi_of_notes({{0, 10, 60}}));
            return open_window();
        }

        // Chooses "定时开始…" on the tune and answers its dialog with `typed`.
        QString start_at(const QString& typed) {
            DialogAnswer answer(typed);
            if (!velmora::testing::choose_in_row_menu(*window->playList, 0, entry).chosen) {
                qWarning("the tune's menu has no timed start");
            }
            return answer.question();
        }
    };

private slots:
    void init() { velmora::pressed_key.clear(); }

    void the_tune_starts_at_the_moment_after_a_countdown_on_the_status_line() {
        Scene scene;
        playWindow& window = scene.open_tune_window();
        const velmora::SystemTime moment = moment_ahead(2500ms);
        QStringList shown;
        connect(
            &window.playThread, &PlayThread::progressSignal, &window,
            [&] { shown.append(window.playStatus->text()); }, Qt::QueuedConnection);
        QString begun;
        connect(
            &window.playThread, &PlayThread::roundSignal, &window,
            [&] { begun = window.playStatus->text(); }, Qt::QueuedConnection);

        const QString question = scene.start_at(typed_moment(moment));
        // The clock's state is said in the question, where the system tells it.
        if (std::optional<std::string> clock = velmora::clock_state_line()) {
            QVERIFY(question.startsWith(QString::fromStdString(*clock) + QLatin1Char('\n')));
        }
        // The moment on the steady clock, which the key sink's times are on.
        const auto steady_moment =
            std::chrono::steady_clock::now() + (moment - velmora::real_system_clock().now());
        QVERIFY(QTest::qWaitFor([&] { return scene.keys.events().size() >= 2; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return window.playThread.isFinished(); }, 20000));

        std::vector<velmora::testing::TimedKeyEvent> timed = scene.keys.timed_events();
        QCOMPARE(timed.size(), std::size_t{2});
        QVERIFY(timed[0].event == key_of(60, true));
        QVERIFY(timed[0].at >= steady_moment - 1ms);
        QVERIFY(!shown.isEmpty());
        // From the seconds left when the play was ready down to the last.
        QVERIFY2(shown.front().startsWith(QStringLiteral("甲.mid　合奏倒计时：0:0")),
                 qPrintable(shown.front()));
        QCOMPARE(shown.back(), QStringLiteral("甲.mid　合奏倒计时：0:01"));
        // At the moment the countdown gives way to the play.
        QCOMPARE(begun, QStringLiteral("开始演奏：甲.mid"));
        const std::string printed = scene.output.text();
        QVERIFY(printed.find("开始演奏：甲.mid\n") != std::string::npos);
        QCOMPARE(velmora::testing::count_of(printed, "合奏倒计时："), 1);
    }

    void a_time_refused_warns_and_plays_nothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning_start");
        QTest::newRow("not a time")
            << QStringLiteral("20:61") << QStringLiteral("开始时刻无效：20:61（写成 时:分、");
        QTest::newRow("past") << QStringLiteral("0:00")
                              << QStringLiteral("开始时刻已经过去：00:00:00.000，现在是 ");
    }

    void a_time_refused_warns_and_plays_nothing() {
        QFETCH(QString, typed);
        QFETCH(QString, warning_start);
        Scene scene;
        playWindow& window = scene.open_tune_window();
        scene.start_at(typed);
        QTRY_COMPARE(scene.closer->boxes().size(), std::size_t{1});
        QCOMPARE(scene.closer->boxes().front().title, QStringLiteral("警告"));
        QVERIFY2(scene.closer->boxes().front().text.startsWith(warning_start),
                 qPrintable(scene.closer->boxes().front().text));
        QVERIFY(!window.playThread.isRunning());
        QCOMPARE(window.playStatus->text(), QStringLiteral("请选择一首音乐开始演奏"));
        QVERIFY(scene.keys.events().empty());
    }

    void a_stop_ends_the_countdown_and_cancel_starts_nothing() {
        Scene scene;
        playWindow& window = scene.open_tune_window();
        scene.start_at(QString());
        QVERIFY(!window.playThread.isRunning());

        scene.start_at(typed_moment(moment_ahead(60s)));
        QTRY_VERIFY(window.playStatus->text().contains(QStringLiteral("合奏倒计时：1:00")));
        window.mkey_press_event(QStringLiteral("stop"));
        QVERIFY(window.playThread.isFinished());
        QCOMPARE(window.playStatus->text(), QStringLiteral("停止演奏"));
        QTest::qWait(100);
        QCOMPARE(window.playStatus->text(), QStringLiteral("停止演奏"));
        QVERIFY(scene.keys.events().empty());
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(
        argc, argv, [] { return std::make_unique<TimedStartWindowTest>(); });
}

#include "timed_start_window_test.moc"
