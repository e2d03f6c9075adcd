// The list's context menus on the real playWindow at a real X display, with a recording key
// sink in place of the game: each entry's effect on the next play's key events.
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

#include "menu_test_support.h"
#include "play_window.h"
#include "recording_key_sink.h"
#include "start_point_dialog.h"
#include "velmora/core/play/instrument.h"
#include "window_scene.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;
using velmora::testing::MenuSeen;

namespace {

// The key event of `note` on the note_map of the last play: read it only once that play has
// built its map.
KeyEvent key_of(int note, bool down) {
    // Both lookups use at(), so a note that the last play's note_map lacks throws
    // std::out_of_range instead of giving some default key.
    return {velmora::vk.at(velmora::note_map.at(note)), down};
}

// Each note gives its press and then its release, so {64, 67} yields four events in order: 64
// down, 64 up, 67 down, 67 up. That is the shape the play comparisons expect.
std::vector<KeyEvent> strikes_of(std::initializer_list<int> notes) {
    std::vector<KeyEvent> keys;
    for (int note : notes) {
        keys.push_back(key_of(note, true));
        keys.push_back(key_of(note, false));
    }
    return keys;
}

// Types each of `typed` in turn into the start-point dialog that opens next and presses
// "播放", noting the text shown below the field after each ("" once it has closed); cancels
// the dialog if it is still open after the last.
class StartPointAnswers {
public:
    // The timer starts here, before the menu entry is chosen, so that every 20 ms it looks from
    // the event loop for the dialog once that dialog is up.
    explicit StartPointAnswers(QStringList typed) : typed_(std::move(typed)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    const QStringList& problems() const { return problems_; }

private:
    // Returns quietly until the active modal widget is a visible StartPointDialog; qobject_cast
    // yields nullptr for any other modal widget or for none.
    void answer() {
        auto* dialog = qobject_cast<StartPointDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopping first means the answers are given only once, to the first such dialog; later
        // dialogs are left to the test.
        timer_.stop();
        // This relies on the dialog having a button box and a label whose object name is
        // "problem".
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("problem"));
        // Clicking Ok runs synchronously, so visibility right after the click tells whether the
        // text was refused. Once one text is accepted the dialog is hidden, and it and every later
        // text record an empty string.
        for (const QString& text : typed_) {
            dialog->findChild<QLineEdit*>()->setText(text);
            ok->click();
            problems_.append(dialog->isVisible() ? problem->text() : QString());
        }
        // Only when every text was refused is the dialog still open; rejecting it lets the menu
        // choice return.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }

    // The texts in the order they are typed; problems_ gets exactly one entry per text.
    QStringList typed_;
    QStringList problems_;
    QTimer timer_;
};

// A tune of one short note.
std::string one_note(int note) {
    // By the three-note case below, 960 ticks are one second, so this note lasts about 10 ms.
    return velmora::testing::midi_of_notes({{0, 10, note}});
}

}  // namespace

// Qt Test runs each private slot as a case, with init() before each and the _data slots feeding
// their namesakes row by row.
class TuneMenuTest : public QObject {
    Q_OBJECT

private:
    using Scene = velmora::testing::WindowScene;

    // The one tune of midi/ that the cases play, in a folder of two.
    static void write_two_tunes(Scene& scene) {
        // The notes are distinct (C4 and E4), so the played keys alone tell which of the two tunes
        // ran.
        scene.write_midi("甲.mid", one_note(60));
        scene.write_midi("乙.mid", one_note(64));
    }

    // QStringList::indexOf gives -1 for a name not in fileList; the result is used as a playList
    // row.
    static int row_of(playWindow& window, const QString& name) {
        return window.fileList.indexOf(name);
    }

private slots:
    // pressed_key is global, so keys left held by one case would otherwise carry into the next.
    void init() { velmora::pressed_key.clear(); }

    void tune_menu_holds_the_play_entries_and_the_list_entries() {
        Scene scene;
        write_two_tunes(scene);
        playWindow& window = scene.open_window();

        MenuSeen tune = velmora::testing::choose_in_row_menu(*window.playList, 0, {});
        QCOMPARE(tune.texts,
                 (QStringList{QStringLiteral("播放"), QStringLiteral("定时开始…"),
                              QStringLiteral("检查…"), QStringLiteral("从…开始播放…"),
                              QStringLiteral("从这首开始连续播放"), QStringLiteral("随机顺序"),
                              QStringLiteral("本曲设置…"), QStringLiteral("按键谱…"), QString(),
                              QStringLiteral("刷新列表"), QStringLiteral("设置…")}));
        // Row -1 stands for a right-click on the list's empty part, below the entries.
        MenuSeen empty = velmora::testing::choose_in_row_menu(*window.playList, -1, {});
        QCOMPARE(empty.texts, (QStringList{QStringLiteral("刷新列表"), QStringLiteral("设置…")}));
        // The menu key with no entry current gives the empty part's menu too.
        window.playList->setCurrentItem(nullptr);
        MenuSeen keyed = velmora::testing::choose_in_keyboard_menu(*window.playList, {});
        QCOMPARE(keyed.texts, empty.texts);
        // Opening and closing a menu plays nothing and leaves the status line.
        QCOMPARE(window.playStatus->text(), QStringLiteral("请选择一首音乐开始演奏"));
        QVERIFY(scene.keys.events().empty());
    }

    void play_entry_plays_the_tune_as_a_double_click_does_data() {
        QTest::addColumn<bool>("from_the_keyboard");
        // Whether the tune is selected, or only has the focus frame, as the list gives its
        // first entry when it takes the focus.
        QTest::addColumn<bool>("selected");
        // Each row is a (from_the_keyboard, selected) pair; the last makes the entry current
        // without selecting it.
        QTest::newRow("right-click") << false << true;
        QTest::newRow("menu key") << true << true;
        QTest::newRow("menu key on the focus frame") << true << false;
    }

    void play_entry_plays_the_tune_as_a_double_click_does() {
        QFETCH(bool, from_the_keyboard);
        QFETCH(bool, selected);
        Scene scene;
        write_two_tunes(scene);
        playWindow& window = scene.open_window();
        const int row = row_of(window, QStringLiteral("乙.mid"));
        // NoUpdate moves only the current index and leaves the selection empty, which reproduces
        // the focus frame alone.
        window.playList->selectionModel()->setCurrentIndex(
            window.playList->model()->index(row, 0),
            selected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);

        MenuSeen seen = from_the_keyboard ? velmora::testing::choose_in_keyboard_menu(
                                                *window.playList, QStringLiteral("播放"))
                                          : velmora::testing::choose_in_row_menu(
                                                *window.playList, row, QStringLiteral("播放"));
        QVERIFY(seen.chosen);
        // The play must also select the row, even when it started with only the focus frame.
        QVERIFY(window.playList->item(row)->isSelected());
        // Two events: the one note's press and release.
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

        // With no current row, Return must start no play thread and send no key; the 50 ms wait
        // gives a wrong play time to show.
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

    void start_point_plays_from_that_moment_and_refuses_one_past_the_end() {
        Scene scene;
        // 0:00 C4, 0:01 E4, 0:02 G4; the tune lasts 2.01 s.
        scene.write_midi("三音.mid", velmora::testing::midi_of_notes(
                                         {{0, 10, 60}, {960, 10, 64}, {1920, 10, 67}}));
        playWindow& window = scene.open_window();
        // Three answers: a text that is not a time, a moment past the end, and 0.5 s. From 0.5 s,
        // C4 at 0 s is skipped, while E4 at 1 s and G4 at 2 s play, which makes the four events
        // checked below.
        StartPointAnswers answers(
            {QStringLiteral("一分钟"), QStringLiteral("9:00"), QStringLiteral("0:00.500")});
        QVERIFY(velmora::testing::choose_in_row_menu(*window.playList, 0,
                                                     QStringLiteral("从…开始播放…"))
                    .chosen);
        const QStringList& problems = answers.problems();
        QCOMPARE(problems.size(), 3);
        QVERIFY(problems[0].startsWith(QStringLiteral("时间无效：一分钟")));
        QCOMPARE(problems[1], QStringLiteral("开始时刻 9:00 在乐曲结尾之后（乐曲时长 0:02.011）"));
        QCOMPARE(problems[2], QString());
        std::vector<KeyEvent> played = scene.keys_of_play(4);
        QVERIFY(played == strikes_of({64, 67}));
        QCOMPARE(window.playStatus->text(), QStringLiteral("开始演奏：三音.mid"));
    }

    void playing_the_list_goes_through_the_tunes_and_a_stop_ends_it() {
        Scene scene;
        scene.write_midi("一.mid", one_note(60));
        scene.write_midi("二.mid", one_note(62));
        // A note of 960 × 30 ticks lasts 30 s, so within the wait only its press comes; that is
        // why note 64 gets no release below.
        scene.write_midi("三.mid", velmora::testing::midi_of_notes({{0, 960 * 30, 64}}));
        playWindow& window = scene.open_window();
        const QStringList names = window.fileList;
        // Starting from row 1 of three tunes leaves two to play, hence "第 1 / 2 首" and "第 2 / 2
        // 首".
        const int second = 1;

        QVERIFY(velmora::testing::choose_in_row_menu(*window.playList, second,
                                                     QStringLiteral("从这首开始连续播放"))
                    .chosen);
        // From the second entry on, in the list's order.
        (void)QTest::qWaitFor([&] { return scene.keys.events().size() >= 2; }, 20000);
        std::vector<KeyEvent> expected;
        for (int row = second; row < names.size(); ++row) {
            // Notes are found by name because fileList's order need not be the order in which the
            // files were written.
            int note = names[row] == QStringLiteral("一.mid")   ? 60
                       : names[row] == QStringLiteral("二.mid") ? 62
                                                                : 64;
            expected.push_back(key_of(note, true));
            if (note != 64) {
                expected.push_back(key_of(note, false));
            }
        }
        QVERIFY(scene.wait_for_keys(expected.size(), std::chrono::seconds(30)) == expected);
        const QString last = names.back();
        QTRY_VERIFY(
            scene.output.text().find(("开始演奏：" + last + "　第 2 / 2 首\n").toStdString()) !=
            std::string::npos);
        QVERIFY(scene.output.text().find(
                    ("开始演奏：" + names[second] + "　第 1 / 2 首\n").toStdString()) !=
                std::string::npos);

        // The 300 ms wait gives the thread time to end before both the thread and the tune queue
        // are checked as idle.
        window.stop_play_thread();
        QTest::qWait(300);
        QVERIFY(!window.playThread.isRunning());
        QVERIFY(!window.tuneQueue.active());
    }

    void shuffled_list_plays_this_tune_first_and_every_other_once() {
        Scene scene;
        const std::vector<int> notes = {60, 62, 64, 65, 67};
        for (int note : notes) {
            scene.write_midi(std::to_string(note) + ".mid", one_note(note));
        }
        playWindow& window = scene.open_window();
        window.shuffleOption->setChecked(true);

        // Five one-note tunes give ten events: five presses and five releases.
        window.play_list_from(window.fileList.front());
        std::vector<KeyEvent> keys = scene.wait_for_keys(10, std::chrono::seconds(30));
        QCOMPARE(keys.size(), std::size_t{10});
        // Names are like "60.mid", so the first two characters parse to the note of the tune that
        // must play first.
        QVERIFY(keys.front() == key_of(window.fileList.front().left(2).toInt(), true));
        std::set<std::uint16_t> pressed;
        for (const KeyEvent& key : keys) {
            if (key.down) {
                pressed.insert(key.scan_code);
            }
        }
        // Ten events holding five distinct press scan codes means each of the five tunes played
        // exactly once.
        QCOMPARE(pressed.size(), notes.size());
    }

    void refresh_lists_the_folder_again_and_a_play_goes_on_data() {
        QTest::addColumn<bool>("by_f5");
        QTest::newRow("menu entry") << false;
        QTest::newRow("F5") << true;
    }

    void refresh_lists_the_folder_again_and_a_play_goes_on() {
        QFETCH(bool, by_f5);
        Scene scene;
        // A 30 s note keeps the play running through the refresh, so the refresh happens mid-play.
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
        // value(2) is the label's third line, and it gives an empty string if the label has fewer
        // lines.
        QCOMPARE(window.msgLabel->text().split(QLatin1Char('\n')).value(2),
                 QStringLiteral("目前一共有2条曲目"));
        QVERIFY(window.playThread.isRunning());
        // One event: only the long note's press has come so far.
        QCOMPARE(scene.keys.events().size(), std::size_t{1});

        // The new entry plays; the long note stays held, as after any stop.
        window.play_midi(
            window.playList->model()->index(row_of(window, QStringLiteral("后来的.mid")), 0));
        // Three events: the held note's press from before, then 64 down and up. No release of 60
        // comes between them.
        const std::vector<KeyEvent> played = scene.keys_of_play(3);
        QVERIFY(played ==
                (std::vector<KeyEvent>{key_of(60, true), key_of(64, true), key_of(64, false)}));
    }
};

// The factory lets window_test_main create the test object itself and run it.
int main(int argc, char** argv) {
    return velmora::testing::window_test_main(argc, argv,
                                              [] { return std::make_unique<TuneMenuTest>(); });
}

#include "tune_menu_test.moc"
