// The list's context menus on the real playWindow at a real X display, with a recording key
// sink in place of the game: each entry's effect on the next play's key events.
#include <QLabel>
#include <QListWidget>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "menu_test_support.h"
#include "play_window.h"
#include "recording_key_sink.h"
#include "velmora/core/play/instrument.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;
using velmora::testing::MenuSeen;
using velmora::testing::StdoutCapture;
using velmora::testing::WarningBoxCloser;
using velmora::testing::WorkingFolder;

namespace {

// The key event of `note` on the note_map of the last play: read it only once that play has
// built its map.
KeyEvent key_of(int note, bool down) {
    return {velmora::vk.at(velmora::note_map.at(note)), down};
}

std::vector<KeyEvent> strikes_of(std::initializer_list<int> notes) {
    std::vector<KeyEvent> keys;
    for (int note : notes) {
        keys.push_back(key_of(note, true));
        keys.push_back(key_of(note, false));
    }
    return keys;
}

// A tune of one short note.
std::string one_note(int note) {
    return velmora::testing::midi_of_notes({{0, 10, note}});
}

}  // namespace

class TuneMenuTest : public QObject {
    Q_OBJECT

private:
    struct Scene {
        WorkingFolder folder;
        StdoutCapture output;
        velmora::testing::RecordingKeySink keys;
        std::unique_ptr<WarningBoxCloser> closer;
        std::unique_ptr<playWindow> window;

        void write_midi(const std::string& name, const std::string& bytes) {
            std::filesystem::create_directories(folder.midi());
            velmora::testing::write_file(folder.midi() / std::filesystem::u8path(name), bytes);
        }

        playWindow& open_window() {
            closer = std::make_unique<WarningBoxCloser>(output);
            window = std::make_unique<playWindow>();
            window->show();
            if (!QTest::qWaitForWindowExposed(window.get())) {
                qWarning("the window was not exposed on the display");
            }
            return *window;
        }

        // The key events once there are `count`, after the player has ended; read them before
        // the expected keys, which note_map gives once the play has built it.
        std::vector<KeyEvent> keys_of_play(std::size_t count) {
            (void)QTest::qWaitFor([&] { return keys.events().size() >= count; }, 20000);
            (void)QTest::qWaitFor([&] { return window->playThread.isFinished(); }, 20000);
            return keys.events();
        }
    };

    // The one tune of midi/ that the cases play, in a folder of two.
    static void write_two_tunes(Scene& scene) {
        scene.write_midi("甲.mid", one_note(60));
        scene.write_midi("乙.mid", one_note(64));
    }

    static int row_of(playWindow& window, const QString& name) {
        return window.fileList.indexOf(name);
    }

private slots:
    void init() { velmora::pressed_key.clear(); }

    void tune_menu_holds_the_play_entries_and_the_list_entries() {
        Scene scene;
        write_two_tunes(scene);
        playWindow& window = scene.open_window();

        MenuSeen tune = velmora::testing::choose_in_row_menu(*window.playList, 0, {});
        QCOMPARE(tune.texts,
                 (QStringList{QStringLiteral("播放"), QStringLiteral("定时开始…"),
                              QStringLiteral("检查…"), QStringLiteral("本曲设置…"), QString(),
                              QStringLiteral("刷新列表"), QStringLiteral("设置…")}));
        MenuSeen empty = velmora::testing::choose_in_row_menu(*window.playList, -1, {});
        QCOMPARE(empty.texts, (QStringList{QStringLiteral("刷新列表"), QStringLiteral("设置…")}));
        // Opening and closing a menu plays nothing and leaves the status line.
        QCOMPARE(window.playStatus->text(), QStringLiteral("请选择一首音乐开始演奏"));
        QVERIFY(scene.keys.events().empty());
    }

    void play_entry_plays_the_tune_as_a_double_click_does_data() {
        QTest::addColumn<bool>("from_the_keyboard");
        QTest::newRow("right-click") << false;
        QTest::newRow("menu key") << true;
    }

    void play_entry_plays_the_tune_as_a_double_click_does() {
        QFETCH(bool, from_the_keyboard);
        Scene scene;
        write_two_tunes(scene);
        playWindow& window = scene.open_window();
        const int row = row_of(window, QStringLiteral("乙.mid"));
        window.playList->setCurrentRow(row);

        MenuSeen seen = from_the_keyboard ? velmora::testing::choose_in_keyboard_menu(
                                                *window.playList, QStringLiteral("播放"))
                                          : velmora::testing::choose_in_row_menu(
                                                *window.playList, row, QStringLiteral("播放"));
        QVERIFY(seen.chosen);
        const std::vector<KeyEvent> played = scene.keys_of_play(2);
        QVERIFY(played == strikes_of({64}));
        QCOMPARE(window.playStatus->text(), QStringLiteral("开始演奏：乙.mid"));
        QVERIFY(scene.output.text().find("\n开始演奏：乙.mid\n") != std::string::npos);
    }

    void enter_plays_the_selected_tune_and_nothing_without_one() {
        Scene scene;
        write_two_tunes(scene);
        playWindow& window = scene.open_window();
        window.playList->setFocus();

        QTest::keyClick(window.playList, Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(!window.playThread.isRunning());
        QVERIFY(scene.keys.events().empty());

        window.playList->setCurrentRow(row_of(window, QStringLiteral("甲.mid")));
        QTest::keyClick(window.playList, Qt::Key_Return);
        const std::vector<KeyEvent> played = scene.keys_of_play(2);
        QVERIFY(played == strikes_of({60}));
        QCOMPARE(window.playStatus->text(), QStringLiteral("开始演奏：甲.mid"));
    }

    void refresh_lists_the_folder_again_and_a_play_goes_on_data() {
        QTest::addColumn<bool>("by_f5");
        QTest::newRow("menu entry") << false;
        QTest::newRow("F5") << true;
    }

    void refresh_lists_the_folder_again_and_a_play_goes_on() {
        QFETCH(bool, by_f5);
        Scene scene;
        scene.write_midi("长音.mid", velmora::testing::midi_of_notes({{0, 960 * 30, 60}}));
        playWindow& window = scene.open_window();
        window.play_tune(QStringLiteral("长音.mid"));
        (void)QTest::qWaitFor([&] { return !scene.keys.events().empty(); }, 20000);
        scene.write_midi("后来的.mid", one_note(64));

        if (by_f5) {
            // A shortcut of the window: it takes effect while the window is active.
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(window.playList, Qt::Key_F5);
        } else {
            QVERIFY(velmora::testing::choose_in_row_menu(*window.playList, -1,
                                                         QStringLiteral("刷新列表"))
                        .chosen);
        }
        QCOMPARE(window.playList->count(), 2);
        QCOMPARE(window.fileList.size(), 2);
        QVERIFY(window.fileList.contains(QStringLiteral("后来的.mid")));
        QCOMPARE(window.msgLabel->text().split(QLatin1Char('\n')).value(2),
                 QStringLiteral("目前一共有2条曲目"));
        QVERIFY(window.playThread.isRunning());
        QCOMPARE(scene.keys.events().size(), std::size_t{1});

        // The new entry plays; the long note stays held, as after any stop.
        window.play_midi(
            window.playList->model()->index(row_of(window, QStringLiteral("后来的.mid")), 0));
        const std::vector<KeyEvent> played = scene.keys_of_play(3);
        QVERIFY(played ==
                (std::vector<KeyEvent>{key_of(60, true), key_of(64, true), key_of(64, false)}));
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(argc, argv,
                                              [] { return std::make_unique<TuneMenuTest>(); });
}

#include "tune_menu_test.moc"
