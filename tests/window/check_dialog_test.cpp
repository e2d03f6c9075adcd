// The window's check of one tune: the lines of --check in its table, the colours of its
// picture at known notes of a small tune, and the picture saved as PNG.
#include <QImage>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_dialog.h"
#include "menu_test_support.h"
#include "platform_parts.h"
#include "play_window.h"
#include "smf_bytes.h"
#include "tune_picture.h"
#include "velmora/core/midi/midi_file.h"
#include "velmora/core/report/fit_lines.h"
#include "velmora/core/settings/settings.h"
#include "window_test_support.h"

using velmora::NoteOutcome;
using velmora::testing::note_off;
using velmora::testing::note_on;
using velmora::testing::StdoutCapture;
using velmora::testing::track;
using velmora::testing::WarningBoxCloser;
using velmora::testing::WorkingFolder;

namespace {

// The settings under which each note of the tune below has an outcome of its own.
const char* const check_settings =
    R"({"lowest_pitch_name": 4, "below_limit": 1, "above_limit": 0, "black_key_1": 0, )"
    R"("black_key_2": 1, "black_key_3": 3, "play_percussion": 0, "tracks": [1]})";

struct KnownNote {
    int note;
    int channel;
    std::optional<NoteOutcome> outcome;
};

// One note every half second, each held 0.4 s, in the first track; with the keys on C4 to B6.
const std::vector<KnownNote> known_notes = {
    {60, 0, NoteOutcome::own_key},           // z
    {50, 0, NoteOutcome::octave_moved},      // raised once onto x
    {30, 0, NoteOutcome::below},             // raised once, still below
    {100, 0, NoteOutcome::above},            // above_limit 0
    {61, 0, NoteOutcome::black_left_out},    // black_key_1 0
    {73, 0, NoteOutcome::one_neighbour},     // black_key_2 1
    {90, 0, NoteOutcome::both_neighbours},   // black_key_3 3
    {64, 9, NoteOutcome::channel_left_out},  // play_percussion 0
};

// 480 ticks a quarter at 120 beats a minute: 960 ticks a second.
std::string known_tune() {
    std::vector<std::string> first;
    for (const KnownNote& known : known_notes) {
        first.push_back(note_on(first.empty() ? 0 : 96, known.note, 64, known.channel));
        first.push_back(note_off(384, known.note, known.channel));
    }
    // e struck again 5 ms after it was let go: a 60 Hz game misses that strike.
    first.push_back(note_on(96, 64));
    first.push_back(note_off(96, 64));
    first.push_back(note_on(5, 64));
    first.push_back(note_off(384, 64));
    // The second track is not chosen.
    return velmora::testing::smf({track(first), track({note_on(0, 67), note_off(4000, 67)})}, 1,
                                 480);
}

// A track of the seven notes of a major scale from `tonic`, each held a quarter.
std::string scale_track(int tonic) {
    std::vector<std::string> events;
    for (int step : {0, 2, 4, 5, 7, 9, 11}) {
        events.push_back(note_on(0, tonic + step));
        events.push_back(note_off(480, tonic + step));
    }
    return track(events);
}

}  // namespace

class CheckDialogTest : public QObject {
    Q_OBJECT

private:
    struct Scene {
        WorkingFolder folder;

        Scene() {
            velmora::testing::write_file(folder.path() / "configure.json", check_settings);
            std::filesystem::create_directories(folder.midi());
            velmora::testing::write_file(folder.midi() / "known.mid", known_tune());
            velmora::load_configure_quietly();
        }
    };

    static QStringList table_lines(const QTableWidget& table) {
        QStringList lines;
        for (int row = 0; row < table.rowCount(); ++row) {
            lines.append(table.item(row, 0)->text() + QStringLiteral("：") +
                         table.item(row, 1)->text());
        }
        return lines;
    }

    // Each known note's bar has its outcome's colour at its middle, the bars of the track
    // left out have theirs, and the strike that a 60 Hz game misses is marked.
    static void check_colours(const TunePicture& picture, const QImage& image) {
        const std::vector<velmora::TuneNote>& notes = picture.notes();
        QCOMPARE(notes.size(), known_notes.size() + 3);
        int known = 0;
        for (std::size_t index = 0; index < notes.size(); ++index) {
            const velmora::TuneNote& note = notes[index];
            const QPoint middle = picture.note_bar(index, image.size()).center().toPoint();
            const QColor seen = image.pixelColor(middle);
            if (note.track == 1) {
                QCOMPARE(seen, note_colour(std::nullopt));
            } else if (known < static_cast<int>(known_notes.size())) {
                QCOMPARE(note.note, known_notes[known].note);
                QCOMPARE(seen, note_colour(known_notes[known].outcome));
                ++known;
            } else {
                QCOMPARE(seen, note_colour(NoteOutcome::own_key));
            }
        }
        const QRectF restruck = picture.note_bar(notes.size() - 1, image.size());
        const QRectF first_strike = picture.note_bar(notes.size() - 2, image.size());
        QCOMPARE(image.pixelColor(QPoint(static_cast<int>(restruck.left() + 1),
                                         static_cast<int>(restruck.top() - 3))),
                 missed_strike_colour());
        QVERIFY(image.pixelColor(QPoint(static_cast<int>(first_strike.left() + 1),
                                        static_cast<int>(first_strike.top() - 3))) !=
                missed_strike_colour());
    }

private slots:
    void initTestCase() { velmora::hand_platform_file_replacement_to_core(); }

    void table_holds_the_lines_of_the_check() {
        Scene scene;
        const std::string path = (scene.folder.midi() / "known.mid").string();
        const velmora::MidiFile file = velmora::MidiFile::open(path);
        const velmora::FitReport report =
            velmora::fit_report(file, velmora::plan_settings_from(velmora::configure));
        QStringList expected;
        for (const velmora::ReportLine& line : velmora::fit_report_lines(report)) {
            expected.append(QString::fromStdString(line.label + "：" + line.value));
        }
        const velmora::ReportLine missed =
            velmora::missed_strikes_line(file, report, velmora::configure.number("frame_ms"));

        CheckDialog dialog(QStringLiteral("known.mid"), QString::fromStdString(path), false);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("检查：known.mid"));
        QStringList shown = table_lines(*dialog.reportTable);
        QCOMPARE(shown.takeLast(), QString::fromStdString(missed.label + "：" + missed.value));
        QCOMPARE(shown, expected);
        QVERIFY(shown.contains(QStringLiteral("只演奏音轨：1")));

        // While a play runs the line that a written-down play counts is left for later.
        CheckDialog while_playing(QStringLiteral("known.mid"), QString::fromStdString(path), true);
        shown = table_lines(*while_playing.reportTable);
        QVERIFY(shown.takeLast().contains(QStringLiteral("演奏时不统计")));
        QCOMPARE(shown, expected);
    }

    void picture_colours_each_note_by_what_becomes_of_it() {
        Scene scene;
        CheckDialog dialog(QStringLiteral("known.mid"),
                           QString::fromStdString((scene.folder.midi() / "known.mid").string()),
                           false);
        QVERIFY(dialog.tunePicture != nullptr);
        for (const QSize size : {QSize(800, 400), QSize(1600, 720)}) {
            check_colours(*dialog.tunePicture, dialog.tunePicture->image(size));
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        check_colours(*dialog.tunePicture, dialog.tunePicture->grab().toImage());
    }

    void picture_is_saved_as_png() {
        Scene scene;
        CheckDialog dialog(QStringLiteral("known.mid"),
                           QString::fromStdString((scene.folder.midi() / "known.mid").string()),
                           false);
        const QString saved = QString::fromStdString((scene.folder.path() / "known.png").string());
        QVERIFY(dialog.save_picture(saved));
        QImage image;
        QVERIFY(image.load(saved, "PNG"));
        QCOMPARE(image.size(), QSize(1600, 720));
        check_colours(*dialog.tunePicture, image);
        QVERIFY(!dialog.save_picture(
            QString::fromStdString((scene.folder.path() / "no folder" / "x.png").string())));
    }

    void check_entry_of_a_tunes_menu_opens_its_check() {
        Scene scene;
        StdoutCapture output;
        WarningBoxCloser closer(output);
        playWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString title;
        int rows = 0;
        const velmora::testing::DialogSeen seen =
            velmora::testing::choose_and_use_dialog<CheckDialog>(
                *window.playList, 0, QStringLiteral("检查…"), [&](CheckDialog& dialog) {
                    title = dialog.windowTitle();
                    rows = dialog.reportTable->rowCount();
                });
        QVERIFY(seen.menu.chosen);
        QVERIFY(seen.opened);
        QCOMPARE(title, QStringLiteral("检查：known.mid"));
        QVERIFY(rows > 10);
        QVERIFY(!window.playThread.isRunning());
    }

    // A conductor track, then C major, C# major and C major again: the two in C major go to one
    // player, the one in C# major to the other, a semitone down; the lines are those of
    // --check --parts.
    void split_among_players_shows_the_parts_when_asked() {
        WorkingFolder folder;
        velmora::testing::write_file(folder.path() / "configure.json", "{}");
        std::filesystem::create_directories(folder.midi());
        const std::filesystem::path path = folder.midi() / "split.mid";
        velmora::testing::write_file(
            path,
            velmora::testing::smf({track({}), scale_track(60), scale_track(61), scale_track(60)}));
        velmora::load_configure_quietly();
        CheckDialog dialog(QStringLiteral("split.mid"), QString::fromStdString(path.string()),
                           false);
        QCOMPARE(dialog.playersBox->minimum(), 2);
        QCOMPARE(dialog.playersBox->maximum(), 8);
        QCOMPARE(dialog.splitTable->rowCount(), 0);

        dialog.playersBox->setValue(2);
        QTest::mouseClick(dialog.splitButton, Qt::LeftButton);
        QCOMPARE(
            table_lines(*dialog.splitTable),
            QStringList({QStringLiteral("合奏分谱（2 人）：落在本键上的音符 21 / 21 个（100.0%）"),
                         QStringLiteral("第 1 人：音轨 2、4，音符 14 个（66.7%），移调 0 个半音，"
                                        "最低八度 C2，落在本键上 14 个；"
                                        "配置 \"tracks\": [2, 4], \"transpose\": 0"),
                         QStringLiteral("第 2 人：音轨 3，音符 7 个（33.3%），移调 -1 个半音，"
                                        "最低八度 C2，落在本键上 7 个；"
                                        "配置 \"tracks\": [3], \"transpose\": -1")}));

        // Three tracks with notes cannot go to four players: the new split takes the old's place.
        dialog.playersBox->setValue(4);
        QTest::mouseClick(dialog.splitButton, Qt::LeftButton);
        QCOMPARE(table_lines(*dialog.splitTable),
                 QStringList(
                     QStringLiteral("合奏分谱（4 人）：有音符的音轨只有 3 个，不够分给每人一个")));
    }

    // C major shifted by +1, once by the setting for every tune and once by the tune's own: the
    // button makes 0 this tune's transposition (taking the tune's own out where 0 is every
    // tune's), and the check shows the tune as the next play will play it.
    void the_suggested_transposition_becomes_the_tunes_own_by_its_button() {
        struct Case {
            std::string settings;
            std::string saved;
        };
        const std::vector<Case> cases = {
            {R"({"lowest_pitch_name": 4, "transpose": 1})",
             R"({"lowest_pitch_name": 4, "transpose": 1, "tunes": {"c.mid": {"transpose": 0}}})"},
            {R"({"lowest_pitch_name": 4, "tunes": {"c.mid": {"transpose": 1}}})",
             R"({"lowest_pitch_name": 4})"},
        };
        for (const Case& test : cases) {
            WorkingFolder folder;
            velmora::testing::write_file(folder.path() / "configure.json", test.settings);
            std::filesystem::create_directories(folder.midi());
            const std::filesystem::path path = folder.midi() / "c.mid";
            velmora::testing::write_file(path, velmora::testing::smf({scale_track(60)}));
            velmora::load_configure_quietly();
            CheckDialog dialog(QStringLiteral("c.mid"), QString::fromStdString(path.string()),
                               false);
            QVERIFY(!dialog.useSuggestionButton->isHidden());
            QCOMPARE(dialog.useSuggestionButton->text(), QStringLiteral("使用建议移调 0"));

            QTest::mouseClick(dialog.useSuggestionButton, Qt::LeftButton);
            QCOMPARE(velmora::testing::read_file(folder.path() / "configure.json"), test.saved);
            QVERIFY(dialog.useSuggestionButton->isHidden());
            const QStringList lines = table_lines(*dialog.reportTable);
            QVERIFY(!lines.join('\n').contains(QStringLiteral("建议移调")));
            QVERIFY(lines.contains(QStringLiteral("落在本键上：7 个（100.0%）")));
        }
    }

    // A tune that fits as it is offers no transposition: the button stays away once the dialog
    // is shown (a button box shows the buttons it lays out).
    void without_a_suggestion_there_is_no_button() {
        WorkingFolder folder;
        velmora::testing::write_file(folder.path() / "configure.json",
                                     R"({"lowest_pitch_name": 4})");
        std::filesystem::create_directories(folder.midi());
        const std::filesystem::path path = folder.midi() / "c.mid";
        velmora::testing::write_file(path, velmora::testing::smf({scale_track(60)}));
        velmora::load_configure_quietly();
        CheckDialog dialog(QStringLiteral("c.mid"), QString::fromStdString(path.string()), false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.useSuggestionButton->isVisible());
    }

    // A choice of tracks that takes no note of the tune is said above its lines, as --check
    // says it first.
    void a_choice_that_takes_no_note_is_said() {
        WorkingFolder folder;
        velmora::testing::write_file(folder.path() / "configure.json", R"({"tracks": [9]})");
        std::filesystem::create_directories(folder.midi());
        const std::filesystem::path path = folder.midi() / "known.mid";
        velmora::testing::write_file(path, known_tune());
        velmora::load_configure_quietly();
        CheckDialog dialog(QStringLiteral("known.mid"), QString::fromStdString(path.string()),
                           false);
        QVERIFY(!dialog.failureLabel->isHidden());
        QCOMPARE(dialog.failureLabel->text(),
                 QStringLiteral("选定的音轨 9 中没有音符（乐曲共 2 个音轨）"));
        QVERIFY(!dialog.reportTable->isHidden());
        QVERIFY(dialog.tunePicture != nullptr);

        Scene scene;  // tracks [1]: the line is not there
        CheckDialog chosen_well(
            QStringLiteral("known.mid"),
            QString::fromStdString((scene.folder.midi() / "known.mid").string()), false);
        QVERIFY(chosen_well.failureLabel->isHidden());
    }

    void unreadable_file_shows_its_reason() {
        Scene scene;
        velmora::testing::write_file(scene.folder.midi() / "broken.mid", "MThd");
        CheckDialog dialog(QStringLiteral("broken.mid"),
                           QString::fromStdString((scene.folder.midi() / "broken.mid").string()),
                           false);
        QVERIFY(dialog.tunePicture == nullptr);
        QVERIFY(dialog.failureLabel->text().startsWith(QStringLiteral("ERR:")));
        QVERIFY(!dialog.savePictureButton->isEnabled());
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(argc, argv,
                                              [] { return std::make_unique<CheckDialogTest>(); });
}

#include "check_dialog_test.moc"
