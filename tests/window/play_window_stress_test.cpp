// Many double clicks and presses of the stop chord in quick succession on the real window:
// never two plays at once, no deadlock, every press handled, and a healthy window afterwards.
// Also built with ThreadSanitizer by run_tsan_stress.sh.
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "play_window.h"
#include "recording_key_sink.h"
#include "velmora/core/play/instrument.h"
#include "window_test_support.h"

using velmora::testing::StdoutCapture;
using velmora::testing::TimedNote;
using velmora::testing::WarningBoxCloser;
using velmora::testing::WorkingFolder;

namespace {

constexpr int double_clicks = 200;
constexpr int chord_presses = 100;

// Counts the plays running at once, on the player thread itself.
class OverlapWatch {
public:
    explicit OverlapWatch(PlayThread& thread) {
        QObject::connect(
            &thread, &QThread::started, &thread,
            [this] {
                if (running_.fetch_add(1) != 0) {
                    overlapped_ = true;
                }
                starts_.fetch_add(1);
            },
            Qt::DirectConnection);
        QObject::connect(
            &thread, &QThread::finished, &thread, [this] { running_.fetch_sub(1); },
            Qt::DirectConnection);
    }
    bool overlapped() const { return overlapped_.load(); }
    int starts() const { return starts_.load(); }

private:
    std::atomic<int> running_{0};
    std::atomic<int> starts_{0};
    std::atomic<bool> overlapped_{false};
};

void double_click(QListWidget& list, int row) {
    QPoint centre = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

int count_of(const std::string& text, const char* piece) {
    return velmora::testing::count_of(text, piece);
}

}  // namespace

class PlayWindowStressTest : public QObject {
    Q_OBJECT

private slots:
    void double_clicks_and_chord_presses_in_quick_succession() {
        WorkingFolder folder;
        std::filesystem::create_directories(folder.midi());
        const int white_keys[] = {60, 62, 64, 65, 67};
        std::vector<TimedNote> dense;
        for (std::uint32_t i = 0; i < 20000; ++i) {
            dense.push_back({i * 2, 1, white_keys[i % 5]});
        }
        velmora::testing::write_file(folder.midi() / "密集.mid",
                                     velmora::testing::midi_of_notes(dense));
        velmora::testing::write_file(folder.midi() / "休止.mid",
                                     velmora::testing::midi_of_notes({{0, 5, 60}, {30000, 5, 62}}));
        velmora::pressed_key.clear();

        StdoutCapture output;
        velmora::testing::RecordingKeySink keys;
        WarningBoxCloser closer(output);
        auto window = std::make_unique<playWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY2(closer.boxes().empty(), "the stop chord could not be registered");
        OverlapWatch watch(window->playThread);

        // Real presses of the chord through the X server, while the clicks go on.
        std::thread presser([] {
            std::string command = "xdotool key --repeat " + std::to_string(chord_presses) +
                                  " --delay 40 ctrl+shift+g";
            (void)std::system(command.c_str());
        });
        for (int i = 0; i < double_clicks; ++i) {
            double_click(*window->playList, i % 2);
            QTest::qWait(i % 4 == 0 ? 30 : 1);
        }
        presser.join();

        QTRY_COMPARE_WITH_TIMEOUT(count_of(output.text(), "按下的按键是stop\n"), chord_presses,
                                  30000);
        QVERIFY(!watch.overlapped());
        // The player thread says it started from its own side, a moment after the start.
        QTRY_COMPARE_WITH_TIMEOUT(watch.starts(), double_clicks, 10000);
        QCOMPARE(count_of(output.text(), "开始演奏："), double_clicks);
        QCOMPARE(keys.malformed_calls(), 0);

        // Still healthy: a new play strikes keys and stops itself at the chord.
        keys.clear();
        double_click(*window->playList, window->fileList.indexOf(QStringLiteral("密集.mid")));
        QTRY_VERIFY_WITH_TIMEOUT(keys.events().size() >= 10, 20000);
        window->send_key_event(QStringLiteral("stop"));
        QVERIFY(window->playThread.isFinished());
        QTRY_VERIFY(window->playStatus->text().startsWith(QStringLiteral("停止演奏！")));
        window.reset();
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(
        argc, argv, [] { return std::make_unique<PlayWindowStressTest>(); });
}

#include "play_window_stress_test.moc"
