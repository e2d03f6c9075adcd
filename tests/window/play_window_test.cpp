// The real playWindow on a real X display, with a recording key sink in place of the game:
// its list, labels, clicks, plays and the stop sequence.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "play_window.h"
#include "recording_key_sink.h"
#include "set_focus.h"
#include "velmora/core/play/instrument.h"
#include "velmora/platform/global_hotkey.h"
#include "window_scene.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;
using velmora::testing::SeenBox;
using velmora::testing::TimedNote;

namespace {

// The player's own stop text. Because it is a prefix of the next constant, counting it with
// count_of also counts every occurrence of the two-mark form.
const QString stop_by_player = QStringLiteral("停止演奏！");
// Both forms can reach the status line. The dense-passage case accepts either one, since which one
// arrives depends on where in its work the player is stopped.
const QString stop_by_player_mid_message = QStringLiteral("停止演奏！！");

// Long enough for any stop to come while the player waits.
constexpr std::uint32_t long_rest_ticks = 960 * 30;

// The names come in the order directory_iterator yields them, not sorted, because the window is
// expected to list entries in that same order. u8string keeps non-ASCII names as UTF-8, so
// QString::fromStdString reads them back unchanged.
std::vector<std::string> names_as_listed(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().u8string());
    }
    return names;
}

// Reads each row's text in row order, so a comparison against fileList also checks the order.
QStringList texts_of(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts.append(list.item(row)->text());
    }
    return texts;
}

// QStringList::value gives an empty string when the label has fewer than three lines, so a short
// label fails the comparison instead of indexing out of range.
QString third_line(const QLabel& label) {
    return label.text().split(QLatin1Char('\n')).value(2);
}

// The status line: the one label without an object name.
QLabel* status_line(playWindow& window) {
    // findChildren searches the whole widget tree and the first unnamed label wins. The layout
    // case confirms that playStatus is the label with an empty object name.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->objectName().isEmpty()) {
            return label;
        }
    }
    return nullptr;
}

// The key event that note `note` gives in the current play.
KeyEvent key_of(int note, bool down) {
    // Goes through note_map and then vk. Both use at(), so a note the current play's analysis did
    // not map throws. Callers therefore build their expected events only after the play has
    // started.
    return {velmora::vk.at(velmora::note_map.at(note)), down};
}

// The QString is converted to UTF-8 so that it matches the UTF-8 bytes captured from stdout.
bool contains(const std::string& text, const QString& piece) {
    return text.find(piece.toStdString()) != std::string::npos;
}

// Counts occurrences of the piece in the captured output after the same UTF-8 conversion.
int count_of(const std::string& text, const QString& piece) {
    return velmora::testing::count_of(text, piece.toStdString());
}

// As the system delivers a double click: a click, then the second press as a double click.
void double_click(QListWidget& list, int row) {
    QPoint centre = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// A single press at the row's centre, which selects the entry without the double-click play.
void click(QListWidget& list, int row) {
    QRect rect = list.visualItemRect(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

}  // namespace

// Qt Test runs each private slot as one case and calls init before each one. A slot whose name
// ends in _data supplies the rows for the slot of the same name.
class PlayWindowTest : public QObject {
    Q_OBJECT

private:
    // One window over a working folder; built by open_window after the folder is filled.
    using Scene = velmora::testing::WindowScene;

private slots:
    void init() {
        // Keys held at the end of one case would be released first by the next case's play.
        velmora::pressed_key.clear();
    }

    // Three entries are created: a subfolder, a MIDI file and a text file. All three are listed,
    // which matches the count of 3 in the third label line.
    void window_lists_the_folder_in_listing_order() {
        Scene scene;
        std::filesystem::create_directories(scene.folder.midi() / "伴奏");
        scene.write_midi("小星星.mid", velmora::testing::midi_of_notes({{0, 100, 60}}));
        // Files that are not MIDI are still listed; only playing them fails.
        scene.write_midi("notes.txt", "not a MIDI file");
        playWindow& window = scene.open_window();

        QStringList expected;
        for (const std::string& name : names_as_listed(scene.folder.midi())) {
            expected.append(QString::fromStdString(name));
        }
        QCOMPARE(window.fileList, expected);
        QCOMPARE(texts_of(*window.playList), expected);
        QCOMPARE(window.msgLabel->text(), QStringLiteral("双击列表选项开始或停止演奏\n"
                                                         "Esc退出程序，Ctrl+Shift+G停止演奏\n"
                                                         "目前一共有3条曲目"));
        QCOMPARE(status_line(window)->text(), QStringLiteral("请选择一首音乐开始演奏"));
        QVERIFY(scene.closer->boxes().empty());

        // Entries added later are not seen.
        scene.write_midi("后来的.mid", velmora::testing::midi_of_notes({{0, 100, 60}}));
        // qWait processes pending events. The count stays at 3 because the folder is read once,
        // when the window is built.
        QTest::qWait(50);
        QCOMPARE(window.playList->count(), 3);
    }

    // Minimum and maximum sizes are equal, so the window cannot be resized. The Escape shortcut is
    // the only QShortcut, since the stop chord is not one.
    void window_has_its_title_size_flags_and_layout() {
        Scene scene;
        std::filesystem::create_directories(scene.folder.midi());
        playWindow& window = scene.open_window();

        QCOMPARE(window.windowTitle(), QStringLiteral("Velmora"));
        QVERIFY(window.isWindow());
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(window.minimumSize(), QSize(360, 400));
        QCOMPARE(window.maximumSize(), QSize(360, 400));
        QCOMPARE(window.size(), QSize(360, 400));
        QCOMPARE(window.layout(), window.widgetLayout);
        QCOMPARE(window.widgetLayout->objectName(), QStringLiteral("widgetLayout"));
        QCOMPARE(window.widgetLayout->count(), 3);
        QCOMPARE(window.widgetLayout->itemAt(0)->widget(), window.msgLabel);
        QCOMPARE(window.widgetLayout->itemAt(1)->widget(), window.playList);
        QCOMPARE(window.widgetLayout->itemAt(2)->widget(), window.playStatus);
        QCOMPARE(window.msgLabel->objectName(), QStringLiteral("msgLabel"));
        QCOMPARE(window.msgLabel->alignment(), Qt::AlignLeft);
        QCOMPARE(window.msgLabel->minimumSize(), QSize(360, 50));
        QCOMPARE(window.playList->minimumSize(), QSize(340, 60));
        QCOMPARE(window.playStatus->minimumSize(), QSize(360, 20));
        QCOMPARE(window.playStatus->objectName(), QString());
        QCOMPARE(window.findChildren<QShortcut*>().size(), 1);
        QCOMPARE(window.findChildren<QShortcut*>().front()->key(),
                 QKeySequence(QStringLiteral("Escape")));
    }

    // With no entries, the count line reads 0 and no warning box appears.
    void empty_folder_gives_an_empty_list_without_warning() {
        Scene scene;
        std::filesystem::create_directories(scene.folder.midi());
        playWindow& window = scene.open_window();

        QCOMPARE(window.playList->count(), 0);
        QVERIFY(window.fileList.isEmpty());
        QCOMPARE(third_line(*window.msgLabel), QStringLiteral("目前一共有0条曲目"));
        QVERIFY(scene.closer->boxes().empty());
    }

    // Two rows: no midi entry at all, or a plain file standing where the folder should be. Each
    // row expects its own description text.
    void missing_folder_warns_before_the_window_opens_data() {
        QTest::addColumn<bool>("file_in_its_place");
        QTest::addColumn<QString>("description_text");
        QTest::newRow("no midi") << false << QStringLiteral("找不到文件夹“midi/”");
        QTest::newRow("a file named midi") << true << QStringLiteral("“midi”不是文件夹");
    }

    void missing_folder_warns_before_the_window_opens() {
        QFETCH(bool, file_in_its_place);
        QFETCH(QString, description_text);
        Scene scene;
        // Writes a file at the folder's path, so the directory check sees something that is not a
        // folder.
        if (file_in_its_place) {
            velmora::testing::write_file(scene.folder.midi(), "not a folder");
        }
        // Starts true so that the check below fails if the callback never finds the half-built
        // window among the top-level widgets.
        bool shown_while_box_open = true;
        // The callback runs while the warning box is open, before the constructor has finished.
        playWindow& window = scene.open_window([&](const SeenBox&) {
            // The half-built window takes a chord press without harm and ignores it.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* building = qobject_cast<playWindow*>(widget)) {
                    shown_while_box_open = building->isVisible();
                    building->send_key_event(QStringLiteral("stop"));
                }
            }
        });

        // Exactly one box appears; it is modal and has no parent, because the window does not
        // exist yet as a parent.
        QCOMPARE(scene.closer->boxes().size(), std::size_t{1});
        const SeenBox& box = scene.closer->boxes().front();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("警告"));
        QCOMPARE(box.text, QStringLiteral("没有找到midi文件"));
        QVERIFY(box.modal);
        QVERIFY(!box.has_parent);
        QVERIFY(!shown_while_box_open);
        // The description comes once the box is closed, as one line of its own.
        const std::string description = description_text.toStdString() + "\n";
        // The description is absent from the output captured when the box appeared, and present
        // afterwards on a line of its own.
        QVERIFY(box.output_before.find(description) == std::string::npos);
        QVERIFY(scene.output.text().find("\n" + description) != std::string::npos);

        QCOMPARE(window.playList->count(), 0);
        QCOMPARE(third_line(*window.msgLabel), QStringLiteral("目前一共有0条曲目"));
        // The chord press sent during construction printed nothing, so the half-built window
        // ignored it.
        QVERIFY(!contains(scene.output.text(), QStringLiteral("按下的按键是")));
        QCOMPARE(window.playStatus->text(), QStringLiteral("请选择一首音乐开始演奏"));
    }

    void failed_play_is_shown_on_the_status_line_and_printed() {
        Scene scene;
        // Text content under a MIDI folder entry makes the play fail when the file is parsed.
        scene.write_midi("notes.txt", "not a MIDI file");
        playWindow& window = scene.open_window();

        double_click(*window.playList, 0);
        // QTRY polls because the error text comes from the player thread through a signal, after
        // the click has returned.
        QTRY_VERIFY(window.playStatus->text().startsWith(QStringLiteral("ERR:")));
        QVERIFY(window.playStatus->text().contains(QStringLiteral("midi/notes.txt")));
        // The same error text is also printed to the console as one whole line.
        QVERIFY(contains(scene.output.text(),
                         QStringLiteral("\n") + window.playStatus->text() + QStringLiteral("\n")));
        QTRY_VERIFY(window.playThread.isFinished());
        QVERIFY(scene.keys.events().empty());

        // The player is ready for the next play.
        scene.write_midi("notes.txt", velmora::testing::midi_of_notes({{0, 10, 60}}));
        double_click(*window.playList, 0);
        QCOMPARE(scene.wait_for_keys(2).size(), std::size_t{2});
    }

    void single_click_selects_the_entry() {
        Scene scene;
        scene.write_midi("小星星.mid", velmora::testing::midi_of_notes({{0, 100, 60}}));
        playWindow& window = scene.open_window();

        click(*window.playList, 0);
        QCOMPARE(window.playStatus->text(), QStringLiteral("你选择了：小星星.mid"));
        // Selecting also prints the selection text as its own console line.
        QVERIFY(contains(scene.output.text(), QStringLiteral("\n你选择了：小星星.mid\n")));
        QVERIFY(!window.playThread.isRunning());
    }

    void double_click_plays_the_entry_from_the_midi_folder() {
        Scene scene;
        // Only the file inside midi/ holds three notes.
        velmora::testing::write_file(scene.folder.path() / "小星星.mid",
                                     velmora::testing::midi_of_notes({{0, 10, 72}}));
        scene.write_midi("小星星.mid", velmora::testing::midi_of_notes(
                                           {{0, 20, 60}, {40, 20, 64}, {80, 20, 67}}));
        playWindow& window = scene.open_window();

        double_click(*window.playList, 0);
        QCOMPARE(window.playStatus->text(), QStringLiteral("开始演奏：小星星.mid"));
        // Six events for three notes: each one pressed and then released, in file order.
        std::vector<KeyEvent> keys = scene.wait_for_keys(6);
        QTRY_VERIFY_WITH_TIMEOUT(window.playThread.isFinished(), 20000);

        std::vector<KeyEvent> expected = {key_of(60, true),  key_of(60, false), key_of(64, true),
                                          key_of(64, false), key_of(67, true),  key_of(67, false)};
        QVERIFY(keys == expected);
        QCOMPARE(scene.keys.malformed_calls(), 0);
        // The start text follows the stop sequence's, and the player's split line follows it.
        std::string output = scene.output.text();
        std::size_t started = output.find("开始演奏：小星星.mid\n");
        QVERIFY(started != std::string::npos);
        // The player's split line of 50 underscores must appear somewhere after the start text.
        QVERIFY(output.find(std::string(50, '_'), started) != std::string::npos);
        // A play that reaches the end of its file sends no text.
        QTest::qWait(100);
        QCOMPARE(window.playStatus->text(), QStringLiteral("开始演奏：小星星.mid"));
    }

    void double_click_on_the_playing_entry_plays_it_again() {
        Scene scene;
        // At the rate the progress case implies (2112 ticks for 2.2 s, so 960 per second), this
        // single note is held for 30 s.
        scene.write_midi("长音.mid", velmora::testing::midi_of_notes({{0, long_rest_ticks, 60}}));
        playWindow& window = scene.open_window();

        double_click(*window.playList, 0);
        scene.wait_for_keys(1);
        double_click(*window.playList, 0);
        std::vector<KeyEvent> keys = scene.wait_for_keys(3);

        // The second play's first note-on finds the key still held by the first play.
        std::vector<KeyEvent> expected = {key_of(60, true), key_of(60, false), key_of(60, true)};
        QVERIFY(keys == expected);
        std::string output = scene.output.text();
        QCOMPARE(count_of(output, QStringLiteral("开始演奏：长音.mid\n")), 2);
        // Replacing a play does not make the old play send its stop text, not even the two-mark
        // form, since the count covers both.
        QCOMPARE(count_of(output, stop_by_player), 0);
        QCOMPARE(window.playStatus->text(), QStringLiteral("开始演奏：长音.mid"));
    }

    void stop_in_a_dense_passage_lets_the_player_stop_itself() {
        Scene scene;
        std::vector<TimedNote> notes;
        // 10000 one-tick notes cycling through the twelve semitones from 60 to 71, so the player
        // is always busy striking keys.
        for (std::uint32_t i = 0; i < 10000; ++i) {
            notes.push_back({i, 1, 60 + static_cast<int>(i % 12)});
        }
        scene.write_midi("密集.mid", velmora::testing::midi_of_notes(notes));
        playWindow& window = scene.open_window();

        double_click(*window.playList, 0);
        scene.wait_for_keys(10);
        // As the chord's thread does.
        std::thread([&window] { window.send_key_event(QStringLiteral("stop")); }).join();
        QTRY_VERIFY(contains(scene.output.text(), QStringLiteral("\n按下的按键是stop\n")));
        // Once the chord's text has been printed, the player thread has already finished.
        QVERIFY(window.playThread.isFinished());
        std::size_t keys_at_stop = scene.keys.events().size();

        // The player's own text follows "停止演奏" on the status line.
        QTRY_VERIFY(window.playStatus->text() == stop_by_player ||
                    window.playStatus->text() == stop_by_player_mid_message);
        QVERIFY(contains(scene.output.text(), QStringLiteral("\n停止演奏！\n")));
        QTest::qWait(100);
        // No key arrives after the stop, even after waiting 100 ms.
        QCOMPARE(scene.keys.events().size(), keys_at_stop);
    }

    void stop_in_a_long_wait_ends_the_play_at_once_data() {
        QTest::addColumn<int>("keys_before_stop");
        // Zero keys stops before the first note is struck; two keys stops after the first note's
        // press and release, in the long rest.
        QTest::newRow("during the lead-in") << 0;
        QTest::newRow("during a rest") << 2;
    }

    void stop_in_a_long_wait_ends_the_play_at_once() {
        QFETCH(int, keys_before_stop);
        Scene scene;
        scene.write_midi("休止.mid",
                         velmora::testing::midi_of_notes({{0, 10, 60}, {long_rest_ticks, 10, 62}}));
        playWindow& window = scene.open_window();

        // Calls the slot directly with the model index, skipping the mouse.
        window.play_midi(window.playList->model()->index(0, 0));
        scene.wait_for_keys(static_cast<std::size_t>(keys_before_stop));
        // stop_play_thread is expected to return only after the thread has ended, which the check
        // right after it relies on.
        window.stop_play_thread();
        QVERIFY(window.playThread.isFinished());
        std::size_t keys_at_stop = scene.keys.events().size();
        // The key count at the stop equals the row's value exactly, so the stop cut the wait short
        // before the next note.
        QCOMPARE(keys_at_stop, static_cast<std::size_t>(keys_before_stop));

        // Nothing of the ended play arrives later: no key, no text.
        QTest::qWait(300);
        QCOMPARE(scene.keys.events().size(), keys_at_stop);
        // A play ended at once sends no text of its own, so the window's stop text stays on the
        // status line.
        QCOMPARE(window.playStatus->text(), QStringLiteral("停止演奏"));
        QCOMPARE(count_of(scene.output.text(), stop_by_player), 0);
    }

    void chord_presses_in_a_row_each_run_the_stop_sequence() {
        Scene scene;
        std::filesystem::create_directories(scene.folder.midi());
        playWindow& window = scene.open_window();

        // With no play running, each of the three presses still prints its own line.
        for (int i = 0; i < 3; ++i) {
            window.send_key_event(QStringLiteral("stop"));
        }
        QTRY_COMPARE(count_of(scene.output.text(), QStringLiteral("按下的按键是stop\n")), 3);
        QCOMPARE(window.playStatus->text(), QStringLiteral("停止演奏"));
    }

    void progress_shows_the_name_and_the_time_on_the_status_line() {
        Scene scene;
        // A JSON fragment merged into the settings file, turning the progress display on.
        scene.write_settings(R"("show_progress": 1)");
        // 2.2 s: one note held to the end.
        scene.write_midi("进度.mid", velmora::testing::midi_of_notes({{0, 2112, 60}}));
        playWindow& window = scene.open_window();
        // QSignalSpy records the arguments of every emission of progressSignal.
        QSignalSpy sent(&window.playThread, &PlayThread::progressSignal);

        double_click(*window.playList, 0);
        QTRY_VERIFY_WITH_TIMEOUT(window.playThread.isFinished(), 20000);
        // At the start, at each whole second, at the end: never more often than that.
        QStringList texts;
        for (const QList<QVariant>& signal : sent) {
            texts.append(signal.at(0).toString());
        }
        // Four texts: 0:00 at the start, 0:01 and 0:02 on whole seconds, and 0:02 again at the
        // end. The total rounds 2.2 s down to 0:02.
        QCOMPARE(texts, (QStringList{QStringLiteral("演奏进度：0:00 / 0:02"),
                                     QStringLiteral("演奏进度：0:01 / 0:02"),
                                     QStringLiteral("演奏进度：0:02 / 0:02"),
                                     QStringLiteral("演奏进度：0:02 / 0:02")}));
        // The window shows the file name, a full-width space and then the progress text.
        QTRY_COMPARE(window.playStatus->text(), QStringLiteral("进度.mid　演奏进度：0:02 / 0:02"));
        // The console edition's line is not the window's: its output holds no progress.
        QVERIFY(!contains(scene.output.text(), QStringLiteral("演奏进度：0:")));
    }

    void pause_lets_the_keys_go_and_the_stop_works_during_it() {
        Scene scene;
        scene.write_settings(R"("pause_chord": "ctrl+shift+p")");
        // C4 held for 3 s from the start, D4 struck at 0.5 s.
        scene.write_midi("暂停.mid",
                         velmora::testing::midi_of_notes({{0, 2880, 60}, {480, 480, 62}}));
        playWindow& window = scene.open_window();
        // The chord is the window's now: another program cannot have it.
        {
            // A second GlobalHotkey trying the same pause chord must get a conflict while the
            // window holds it.
            velmora::platform::GlobalHotkey other_program;
            velmora::platform::HotkeyOutcome taken =
                other_program.register_chord({"control", "shift", "p"}, [](const std::string&) {});
            QVERIFY(!taken.ok());
            QCOMPARE(taken.kind(), velmora::platform::HotkeyFailure::conflict);
        }

        double_click(*window.playList, 0);
        scene.wait_for_keys(1);
        // As the chord's thread does.
        std::thread([&window] { window.playThread.pause_play(); }).join();
        QTRY_COMPARE(window.playStatus->text(), QStringLiteral("暂停演奏"));
        // Pausing releases the held C4, so the only events are its press and its release.
        QVERIFY(scene.keys.events() ==
                (std::vector<KeyEvent>{key_of(60, true), key_of(60, false)}));
        QTest::qWait(800);  // D4 would have come by now
        QCOMPARE(scene.keys.events().size(), std::size_t{2});

        // The second call resumes the play.
        std::thread([&window] { window.playThread.pause_play(); }).join();
        QTRY_COMPARE(window.playStatus->text(), QStringLiteral("继续演奏"));
        auto resumed = std::chrono::steady_clock::now();
        std::vector<velmora::testing::TimedKeyEvent> timed;
        // The assignment sits inside the condition, so timed keeps the snapshot that satisfied it.
        QTRY_VERIFY_WITH_TIMEOUT((timed = scene.keys.timed_events()).size() >= 3, 5000);
        // The held C4 is not struck again; D4 comes after the lead-in.
        QVERIFY(timed[2].event == key_of(62, true));
        // D4 is struck more than 900 ms after the resume, not at once.
        QVERIFY(timed[2].at - resumed > std::chrono::milliseconds(900));

        // Paused again, then stopped while paused: no key may follow.
        std::thread([&window] { window.playThread.pause_play(); }).join();
        QTRY_COMPARE(window.playStatus->text(), QStringLiteral("暂停演奏"));
        std::size_t keys_at_pause = scene.keys.events().size();
        window.stop_play_thread();
        QVERIFY(window.playThread.isFinished());
        QTest::qWait(200);
        QCOMPARE(window.playStatus->text(), QStringLiteral("停止演奏"));
        QCOMPARE(scene.keys.events().size(), keys_at_pause);
        std::string output = scene.output.text();
        // Two pauses and one resume, each printed once.
        QCOMPARE(count_of(output, QStringLiteral("暂停演奏\n")), 2);
        QCOMPARE(count_of(output, QStringLiteral("继续演奏\n")), 1);
    }

    void with_the_focus_guard_the_status_line_asks_for_the_game_until_it_is_in_front() {
        // Velmora's own window has the focus as the play begins.
        velmora::testing::SetFocus focus;
        Scene scene;
        scene.write_settings(R"("focus_guard": 1)");
        scene.write_midi("焦点.mid", velmora::testing::midi_of_notes({{0, 480, 60}}));
        playWindow& window = scene.open_window();
        double_click(*window.playList, 0);
        // The guard holds the play back and asks for the game window while Velmora's window has
        // the focus.
        QTRY_COMPARE(window.playStatus->text(), QStringLiteral("请切换到游戏窗口"));
        QTest::qWait(1500);  // the lead-in would be over
        QCOMPARE(window.playStatus->text(), QStringLiteral("请切换到游戏窗口"));
        QVERIFY(scene.keys.events().empty());

        // With the game in front, the held-back play proceeds and strikes its one note.
        focus.set_game_in_front(true);
        QVERIFY(scene.wait_for_keys(2) ==
                (std::vector<KeyEvent>{key_of(60, true), key_of(60, false)}));
        QVERIFY(QTest::qWaitFor([&] { return window.playThread.isFinished(); }, 20000));
        // The prompt is printed once, however long the guard waits.
        QCOMPARE(count_of(scene.output.text(), QStringLiteral("请切换到游戏窗口\n")), 1);
    }

    void chord_held_by_another_program_warns_and_the_window_opens_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("held");
        QTest::addColumn<int>("tune_chords");  // that the window holds
        // Both rows expect an empty pause chord. In the tune row, the window ends with 9 tune
        // chords and the held chord is not among them.
        QTest::newRow("pause chord") << QStringLiteral(R"("pause_chord": "ctrl+shift+p")")
                                     << QStringLiteral("control+shift+p") << 0;
        QTest::newRow("a tune's chord") << QStringLiteral(R"("tune_hotkeys": "ctrl+alt")")
                                        << QStringLiteral("control+alt+3") << 9;
    }

    void chord_held_by_another_program_warns_and_the_window_opens() {
        QFETCH(QString, setting);
        QFETCH(QString, held);
        QFETCH(int, tune_chords);
        Scene scene;
        scene.write_settings(setting.toStdString());
        std::filesystem::create_directories(scene.folder.midi());
        velmora::platform::HotkeyChord held_chord;
        // Splits the row's text on '+' into the chord's key names.
        for (const QString& key : held.split(QLatin1Char('+'))) {
            held_chord.push_back(key.toStdString());
        }
        velmora::platform::GlobalHotkey other_program;
        velmora::platform::HotkeyOutcome taken =
            other_program.register_chord(held_chord, [](const std::string&) {});
        // The other program must win the chord first, so that the window's registration conflicts
        // with it.
        QVERIFY2(taken.ok(), taken.reason().c_str());

        playWindow& window = scene.open_window();
        QCOMPARE(scene.closer->boxes().size(), std::size_t{1});
        // One warning box, whose text reports a hotkey conflict.
        QCOMPARE(scene.closer->boxes().front().text, QStringLiteral("热键设置冲突"));
        // The reason, which names the chord, follows on the console once the box is closed.
        QVERIFY(!contains(scene.closer->boxes().front().output_before, held));
        QVERIFY(contains(scene.output.text(), QStringLiteral("组合键“%1”").arg(held)));
        // The conflict does not stop the window from opening.
        QVERIFY(window.isVisible());
        QVERIFY(window.pause_chord.empty());
        QCOMPARE(window.tune_chords.size(), static_cast<std::size_t>(tune_chords));
        QVERIFY(std::find(window.tune_chords.begin(), window.tune_chords.end(), held_chord) ==
                window.tune_chords.end());
    }

    void closing_the_window_during_a_play_ends_it_and_gives_up_the_chord() {
        Scene scene;
        scene.write_midi("长音.mid", velmora::testing::midi_of_notes({{0, long_rest_ticks, 60}}));
        playWindow& window = scene.open_window();
        double_click(*window.playList, 0);
        scene.wait_for_keys(1);

        window.close();
        // Destroying the window ends the running play. Only the first press is ever recorded: no
        // release and no later note follows.
        scene.window.reset();
        QTest::qWait(100);
        QCOMPARE(scene.keys.events().size(), std::size_t{1});

        // After destruction the stop chord ctrl+shift+g can be registered, so the window gave it
        // up.
        velmora::platform::GlobalHotkey other_program;
        velmora::platform::HotkeyOutcome taken =
            other_program.register_chord({"control", "shift", "g"}, [](const std::string&) {});
        QVERIFY2(taken.ok(), taken.reason().c_str());
    }
};

// window_test_main creates the test object through the factory and runs its cases.
int main(int argc, char** argv) {
    return velmora::testing::window_test_main(argc, argv,
                                              [] { return std::make_unique<PlayWindowTest>(); });
}

#include "play_window_test.moc"
