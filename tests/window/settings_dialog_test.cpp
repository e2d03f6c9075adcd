// The settings dialog: every setting of the table with its values built in, configure.json
// saved in the program's own form with its member order kept, a file it cannot represent left
// as it is, and the next play of the window under what was saved.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "chord_field.h"
#include "menu_test_support.h"
#include "platform_parts.h"
#include "play_window.h"
#include "recording_key_sink.h"
#include "settings_dialog.h"
#include "velmora/core/play/instrument.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_file.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;
using velmora::testing::StdoutCapture;
using velmora::testing::WarningBoxCloser;
using velmora::testing::WorkingFolder;

namespace {

// The six members the first-run questions give; wrapped in braces they make a whole file the
// dialog can represent. The first test expects the below_limit box at index 2 and the
// lowest_pitch_name box at 4, both taken from these values.
const std::string first_run_members =
    R"("lowest_pitch_name": 4, "below_limit": 2, "above_limit": 2, "black_key_1": 0, )"
    R"("black_key_2": 3, "black_key_3": 3)";

// Reads configure.json as raw text, so a comparison checks the exact form: member order, spacing
// and separators, not only the values.
std::string file_text(const WorkingFolder& folder) {
    return velmora::testing::read_file(folder.path() / "configure.json");
}

// Looks up the dialog's editor for `key` and casts it to the requested widget kind. It gives null,
// after a warning that names the key, when there is no editor or it is of another kind.
template <typename Editor>
Editor* editor_of(SettingsDialog& dialog, const char* key) {
    auto* editor = qobject_cast<Editor*>(dialog.editor(QString::fromLatin1(key)));
    if (editor == nullptr) {
        qWarning("no editor of the right kind for %s", key);
    }
    return editor;
}

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // Each test builds its own Scene, so the working folder and the captured output belong to that
    // test alone.
    struct Scene {
        WorkingFolder folder;
        StdoutCapture output;

        // Writes the file and then reloads the core settings from it. The dialog must be built
        // after this call, so that it starts from the file just written.
        void write_settings(const std::string& text) {
            velmora::testing::write_file(folder.path() / "configure.json", text);
            velmora::load_configure_quietly();
        }
    };

private slots:
    void initTestCase() { velmora::hand_platform_file_replacement_to_core(); }
    // Runs before each test slot. It empties pressed_key, so a key held by an earlier test's play
    // is not counted in the next.
    void init() { velmora::pressed_key.clear(); }

    // Settings of configure_attr have no presence box and always appear. Those of
    // optional_configure_attr have an unticked presence box and a disabled editor when the file
    // lacks them.
    void every_setting_of_the_table_has_an_editor_with_its_values() {
        Scene scene;
        scene.write_settings("{" + first_run_members + "}");
        SettingsDialog dialog;
        for (const velmora::ConfigureAttr& attr : velmora::configure_attr) {
            QWidget* editor = dialog.editor(QString::fromStdString(std::string(attr.key)));
            QVERIFY2(editor != nullptr, attr.key.data());
            QVERIFY(dialog.presence(QString::fromStdString(std::string(attr.key))) == nullptr);
            if (auto* box = qobject_cast<QComboBox*>(editor)) {
                QCOMPARE(box->count(), static_cast<int>(attr.option.size()));
                QCOMPARE(box->itemText(0).toStdString(), std::string(attr.option[0]));
            }
        }
        for (const velmora::ConfigureAttr& attr : velmora::optional_configure_attr) {
            const QString key = QString::fromStdString(std::string(attr.key));
            QVERIFY2(dialog.editor(key) != nullptr, attr.key.data());
            QVERIFY(dialog.presence(key) != nullptr);
            QVERIFY(!dialog.presence(key)->isChecked());
            QVERIFY(!dialog.editor(key)->isEnabled());
            // A spin box takes its range from the table. Its starting value is the default,
            // clamped into that range: a default below lowest_value shows as lowest_value.
            if (auto* box = qobject_cast<QSpinBox*>(dialog.editor(key))) {
                QCOMPARE(static_cast<std::int64_t>(box->minimum()), attr.lowest_value);
                QCOMPARE(static_cast<std::int64_t>(box->maximum()), attr.highest_value);
                // frame_ms has no default in its range: without it there is no frame step.
                QCOMPARE(static_cast<std::int64_t>(box->value()),
                         std::clamp<std::int64_t>(attr.default_value, attr.lowest_value,
                                                  attr.highest_value));
            }
        }
        auto* below = editor_of<QComboBox>(dialog, "below_limit");
        QCOMPARE(below->currentIndex(), 2);
        QCOMPARE(editor_of<QSpinBox>(dialog, "lowest_pitch_name")->value(), 4);
        // The file holds only known members, so saving is allowed and no notice is shown.
        QVERIFY(dialog.saveButton->isEnabled());
        QVERIFY(dialog.noticeLabel->text().isEmpty());
    }

    void saving_keeps_the_file_order_and_writes_the_program_form() {
        Scene scene;
        // The members are in the file's own order: transpose first, black_key_3 second, channels
        // last.
        scene.write_settings(R"({"transpose": 2, "black_key_3": 3, "lowest_pitch_name": 4, )"
                             R"("below_limit": 2, "above_limit": 2, "black_key_1": 0, )"
                             R"("black_key_2": 3, "channels": [1, 2]})");
        SettingsDialog dialog;
        editor_of<QSpinBox>(dialog, "lowest_pitch_name")->setValue(3);
        editor_of<QComboBox>(dialog, "black_key_3")->setCurrentIndex(1);
        // Unticking a presence box drops that member from the saved file.
        dialog.presence(QStringLiteral("transpose"))->setChecked(false);
        // Ticking a presence box adds a member the file did not have.
        dialog.presence(QStringLiteral("speed_percent"))->setChecked(true);
        editor_of<QSpinBox>(dialog, "speed_percent")->setValue(150);
        // Numbers may be split by "、", by a comma or by a space. They are saved in the order
        // typed, not sorted, so "3、1, 10" becomes [3, 1, 10].
        editor_of<QLineEdit>(dialog, "channels")->setText(QStringLiteral("3、1, 10"));
        dialog.presence(QStringLiteral("pause_chord"))->setChecked(true);
        auto* chord = editor_of<ChordField>(dialog, "pause_chord");
        QTest::keyClick(chord, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(chord->text(), QStringLiteral("ctrl+shift+p"));

        // Receives the record that settingsSaved carries, so it can be checked against the file
        // below.
        velmora::ConfigureRecord saved;
        connect(&dialog, &SettingsDialog::settingsSaved,
                [&saved](const velmora::ConfigureRecord& record) { saved = record; });
        QVERIFY(dialog.saveButton->isEnabled());
        QTest::mouseClick(dialog.saveButton, Qt::LeftButton);

        // transpose is gone. Kept members stay where the file had them, with their new values, and
        // the newly ticked ones follow at the end.
        const std::string expected =
            R"({"black_key_3": 1, "lowest_pitch_name": 3, "below_limit": 2, "above_limit": 2, )"
            R"("black_key_1": 0, "black_key_2": 3, "channels": [3, 1, 10], )"
            R"("speed_percent": 150, "pause_chord": "ctrl+shift+p"})";
        QCOMPARE(file_text(scene.folder), expected);
        // The emitted record formats to exactly the text that was written.
        QCOMPARE(QString::fromStdString(velmora::configure_file_text(saved)),
                 QString::fromStdString(expected));
        QVERIFY(scene.output.text().find("配置文件已保存") != std::string::npos);
        // A successful save closes the dialog as accepted.
        QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
    }

    void the_tunes_own_settings_are_kept_in_their_place() {
        Scene scene;
        // tunes sits between two plain settings. The dialog has no editor for it, yet it must
        // survive a save unchanged and in place.
        scene.write_settings(R"({"transpose": 2, "tunes": {"a.mid": {"tracks": [2]}}, )"
                             R"("below_limit": 1})");
        SettingsDialog dialog;
        editor_of<QSpinBox>(dialog, "transpose")->setValue(-3);
        // The notice says that tunes cannot be changed here and is kept as it is on save.
        QCOMPARE(dialog.noticeLabel->text(),
                 QStringLiteral("配置文件中的 tunes 不能在此修改，保存时原样保留"));
        QTest::mouseClick(dialog.saveButton, Qt::LeftButton);
        // The six of the first-run questions join after those of the file.
        QCOMPARE(file_text(scene.folder),
                 std::string(R"({"transpose": -3, "tunes": {"a.mid": {"tracks": [2]}}, )"
                             R"("below_limit": 1, "lowest_pitch_name": -1, "above_limit": 2, )"
                             R"("black_key_1": 0, "black_key_2": 3, "black_key_3": 3})"));
    }

    void a_value_out_of_its_range_cannot_be_saved() {
        struct Case {
            const char* key;
            const char* text;
            bool allowed;
        };
        // Channels accept 1 to 16 but refuse 0, an empty text and a non-number. Tracks accept
        // space-separated numbers but refuse 65536.
        const Case cases[] = {
            {"channels", "1、16", true}, {"channels", "0、3", false}, {"channels", "", false},
            {"channels", "1 x", false},  {"tracks", "2 7", true},     {"tracks", "65536", false},
        };
        // Every case uses a fresh folder and dialog, so an edit from one case cannot carry into
        // the next.
        for (const Case& c : cases) {
            Scene scene;
            scene.write_settings("{" + first_run_members + "}");
            SettingsDialog dialog;
            dialog.presence(QString::fromLatin1(c.key))->setChecked(true);
            editor_of<QLineEdit>(dialog, c.key)->setText(QString::fromUtf8(c.text));
            QVERIFY2(dialog.saveButton->isEnabled() == c.allowed, c.text);
            QVERIFY2(dialog.noticeLabel->text().contains(QStringLiteral("之间的整数")) != c.allowed,
                     c.text);
            // An unticked setting is not checked: it is left out of the file.
            dialog.presence(QString::fromLatin1(c.key))->setChecked(false);
            QVERIFY(dialog.saveButton->isEnabled());
        }
        Scene scene;
        scene.write_settings("{" + first_run_members + "}");
        SettingsDialog dialog;
        auto* speed = editor_of<QSpinBox>(dialog, "speed_percent");
        // The spin box clamps a typed value to its maximum, so speed_percent cannot be set above
        // 400.
        speed->setValue(1000);
        QCOMPARE(speed->value(), 400);
    }

    void a_file_it_cannot_represent_is_left_as_it_is() {
        Scene scene;
        scene.write_settings("{" + first_run_members + "}");
        // Changed by hand after the start: a setting that the table does not know.
        const std::string by_hand = "{" + first_run_members + R"(, "volume": 3})";
        // The file is written without a reload, so only the file carries volume. Because the
        // notice names volume, the dialog must read the file itself when built.
        velmora::testing::write_file(scene.folder.path() / "configure.json", by_hand);
        SettingsDialog dialog;
        // When the file cannot be represented, saving and editing are disabled.
        QVERIFY(!dialog.saveButton->isEnabled());
        QVERIFY(dialog.noticeLabel->text().contains(QStringLiteral("保持原样")));
        QVERIFY(dialog.noticeLabel->text().contains(QStringLiteral("volume")));
        QVERIFY(!dialog.editor(QStringLiteral("below_limit"))->isEnabled());
        // Rejecting the dialog leaves the file byte for byte as it was written by hand.
        dialog.reject();
        QCOMPARE(file_text(scene.folder), by_hand);
    }

    void the_next_play_uses_what_was_saved() {
        Scene scene;
        std::filesystem::create_directories(scene.folder.midi());
        velmora::testing::write_file(scene.folder.midi() / "c.mid",
                                     velmora::testing::midi_of_notes({{0, 96, 60}}));
        velmora::testing::RecordingKeySink keys;
        WarningBoxCloser closer(scene.output);
        playWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Clears the recorded keys, plays the first entry, and waits up to 20 s for a press and
        // release and then for the play thread to end. A timeout is not checked here; it shows up
        // as a mismatch in the comparison that follows.
        auto play_once = [&]() {
            keys.clear();
            const QPoint centre =
                window.playList->visualItemRect(window.playList->item(0)).center();
            // As the system delivers a double click: a click, then the second press as one.
            QTest::mouseClick(window.playList->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseDClick(window.playList->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseRelease(window.playList->viewport(), Qt::LeftButton, Qt::NoModifier,
                                centre);
            (void)QTest::qWaitFor([&] { return keys.events().size() >= 2; }, 20000);
            (void)QTest::qWaitFor([&] { return !window.playThread.isRunning(); }, 20000);
            return keys.events();
        };
        // C4 is z with the lowest row on C4.
        const std::uint16_t z = velmora::vk.at('z');
        const std::uint16_t a = velmora::vk.at('a');
        QCOMPARE(play_once(), (std::vector<KeyEvent>{{z, true}, {z, false}}));

        // The dialog as the window opens it, modal: the lowest row on C3 makes C4 the middle
        // row's a.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            qobject_cast<QSpinBox*>(dialog->editor(QStringLiteral("lowest_pitch_name")))
                ->setValue(3);
            QTest::mouseClick(dialog->saveButton, Qt::LeftButton);
        });
        window.edit_settings();
        // The save has reached the core settings by the time edit_settings returns.
        QCOMPARE(velmora::configure_value("lowest_pitch_name"), 3);
        QCOMPARE(play_once(), (std::vector<KeyEvent>{{a, true}, {a, false}}));
    }

    void settings_saved_during_a_play_wait_for_the_next() {
        Scene scene;
        std::filesystem::create_directories(scene.folder.midi());
        // C4 held for half a minute, then D4.
        velmora::testing::write_file(
            scene.folder.midi() / "long.mid",
            velmora::testing::midi_of_notes({{0, 960 * 30, 60}, {960 * 30, 96, 62}}));
        velmora::testing::RecordingKeySink keys;
        WarningBoxCloser closer(scene.output);
        playWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.play_midi(window.playList->model()->index(0, 0));
        // Waits for the first event, the press of C4, so the play is surely running.
        QCOMPARE(keys.wait_for_events(1, std::chrono::seconds(20)).size(), std::size_t{1});

        // The copy changes only lowest_pitch_name. Applying it mid-play leaves the core value at 4
        // while the thread runs.
        velmora::ConfigureRecord lower = velmora::configure;
        lower["lowest_pitch_name"] = 3;
        window.use_settings(lower);
        QCOMPARE(velmora::configure_value("lowest_pitch_name"), 4);
        QVERIFY(window.playThread.isRunning());

        keys.clear();
        // Starting the next play stops the running one and only then applies the pending settings,
        // so the value becomes 3.
        window.play_midi(window.playList->model()->index(0, 0));
        QCOMPARE(velmora::configure_value("lowest_pitch_name"), 3);
        const std::uint16_t a = velmora::vk.at('a');
        // The key held by the play that was stopped is let go first, then C4 is a.
        const std::vector<KeyEvent> events = keys.wait_for_events(1, std::chrono::seconds(20));
        QVERIFY(!events.empty());
        QCOMPARE(events.back(), (KeyEvent{a, true}));
        // Stops the play, so no thread outlives the window at the end of the test.
        window.stop_play_thread();
    }
};

int main(int argc, char** argv) {
    // The factory builds the test object for the shared window test main.
    return velmora::testing::window_test_main(
        argc, argv, [] { return std::make_unique<SettingsDialogTest>(); });
}

#include "settings_dialog_test.moc"
