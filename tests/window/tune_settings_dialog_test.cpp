// "本曲设置…" on the real playWindow at a real X display, with a recording key sink in place of
// the game: what the dialog shows of a tune, what it saves into configure.json and what the
// next play of the tune strikes.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "default_settings.h"
#include "menu_test_support.h"
#include "platform_parts.h"
#include "play_window.h"
#include "recording_key_sink.h"
#include "smf_bytes.h"
#include "tune_settings_dialog.h"
#include "velmora/core/play/instrument.h"
#include "window_scene.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;

namespace {

namespace smf = velmora::testing;

const QString entry_text = QStringLiteral("本曲设置…");

KeyEvent key_of(int note, bool down) {
    return {velmora::vk.at(velmora::note_map.at(note)), down};
}

std::string named(const std::string& name) {
    return smf::event(0, {0xFF, 0x03, static_cast<int>(name.size())}) + name;
}

// Two tracks: a melody of C4 on channel 1, a bass of E4 on channel 2, both at tick 0.
std::string two_tracks() {
    return smf::smf(
        {smf::track({named("Melody"), smf::note_on(0, 60), smf::note_off(100, 60)}),
         smf::track({named("Bass"), smf::note_on(0, 64, 64, 1), smf::note_off(100, 64, 1)})});
}

// The default settings with the lowest row at C4, as the working folder writes them, with
// `more` after them ("" for none).
std::string settings_with(const std::string& more) {
    std::string text = velmora::testing::settings_file_text(4);
    return text.substr(0, text.size() - 1) + more + "}";
}

QStringList row_texts(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts.append(list.item(row)->text());
    }
    return texts;
}

void tick(QListWidget& list, int row, bool ticked) {
    list.item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

template <typename Widget>
Widget& part(TuneSettingsDialog& dialog, const char* name) {
    auto* found = dialog.findChild<Widget*>(QString::fromLatin1(name));
    if (found == nullptr) {
        qFatal("the dialog has no %s", name);
    }
    return *found;
}

void press_save(TuneSettingsDialog& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("保存")) {
            button->click();
        }
    }
}

}  // namespace

class TuneSettingsDialogTest : public QObject {
    Q_OBJECT

private:
    struct Scene : velmora::testing::WindowScene {
        Scene() {
            write_midi("two.mid", two_tracks());
            write_midi("one.mid", velmora::testing::midi_of_notes({{0, 10, 60}}));
            open_window();
        }

        // Chooses "本曲设置…" in the menu of `name` and hands the dialog that opens to `use`
        // while it is open; it closes when `use` saves, else it is rejected. Gives whether it
        // opened.
        bool in_dialog_of(const QString& name,
                          const std::function<void(TuneSettingsDialog&)>& use) {
            const velmora::testing::DialogSeen seen =
                velmora::testing::choose_and_use_dialog<TuneSettingsDialog>(
                    *window->playList, window->fileList.indexOf(name), entry_text, use);
            return seen.menu.chosen && seen.opened;
        }

        std::vector<KeyEvent> keys_of_play(const QString& name, std::size_t count) {
            keys.clear();
            window->play_tune(name);
            return WindowScene::keys_of_play(count);
        }
    };

private slots:
    // The dialog saves configure.json as the program does.
    void initTestCase() { velmora::hand_platform_file_replacement_to_core(); }
    void init() { velmora::pressed_key.clear(); }

    void the_dialog_shows_the_tracks_and_its_choices_play_that_tune_alone() {
        Scene scene;
        QStringList tracks;
        QString suggestion;
        QVERIFY(scene.in_dialog_of(QStringLiteral("two.mid"), [&](TuneSettingsDialog& dialog) {
            tracks = row_texts(part<QListWidget>(dialog, "tracks"));
            suggestion = part<QLabel>(dialog, "suggestion").text();
            tick(part<QListWidget>(dialog, "tracks"), 0, false);
            part<QSpinBox>(dialog, "transpose").setValue(-2);
            part<QSpinBox>(dialog, "repeat_count").setValue(2);
            press_save(dialog);
        }));
        QCOMPARE(tracks, (QStringList{QStringLiteral("音轨 1「Melody」：音符 1 个，声道 1"),
                                      QStringLiteral("音轨 2「Bass」：音符 1 个，声道 2")}));
        QCOMPARE(suggestion, QStringLiteral("建议保持现在的移调（落在本键上的音符已最多）"));
        QCOMPARE(velmora::testing::read_file("configure.json"),
                 settings_with(R"(, "tunes": {"two.mid": {"tracks": [2], "transpose": -2, )"
                               R"("repeat_count": 2}})"));

        // The next play, without a restart: the bass alone, two semitones down, twice; the
        // other tune as before.
        // The keys expected are named once the play has built note_map.
        const std::vector<KeyEvent> bass = scene.keys_of_play(QStringLiteral("two.mid"), 4);
        QVERIFY(bass == (std::vector<KeyEvent>{key_of(62, true), key_of(62, false),
                                               key_of(62, true), key_of(62, false)}));
        const std::vector<KeyEvent> melody = scene.keys_of_play(QStringLiteral("one.mid"), 2);
        QVERIFY(melody == (std::vector<KeyEvent>{key_of(60, true), key_of(60, false)}));
    }

    void saved_choices_open_as_saved_and_ticking_everything_again_takes_them_out() {
        Scene scene;
        QVERIFY(scene.in_dialog_of(QStringLiteral("two.mid"), [&](TuneSettingsDialog& dialog) {
            tick(part<QListWidget>(dialog, "channels"), 0, false);
            part<QSpinBox>(dialog, "speed_percent").setValue(50);
            part<QSpinBox>(dialog, "frame_ms").setValue(17);
            press_save(dialog);
        }));
        const std::string saved =
            settings_with(R"(, "tunes": {"two.mid": {"channels": [2, 3, 4, 5, 6, 7, 8, 9, 10, )"
                          R"(11, 12, 13, 14, 15, 16], "speed_percent": 50, "frame_ms": 17}})");
        QCOMPARE(velmora::testing::read_file("configure.json"), saved);

        Qt::CheckState first_channel = Qt::Checked;
        int speed = 0;
        QVERIFY(scene.in_dialog_of(QStringLiteral("two.mid"), [&](TuneSettingsDialog& dialog) {
            first_channel = part<QListWidget>(dialog, "channels").item(0)->checkState();
            speed = part<QSpinBox>(dialog, "speed_percent").value();
        }));
        QCOMPARE(first_channel, Qt::Unchecked);
        QCOMPARE(speed, 50);
        QCOMPARE(velmora::testing::read_file("configure.json"), saved);  // closed unsaved

        QVERIFY(scene.in_dialog_of(QStringLiteral("two.mid"), [&](TuneSettingsDialog& dialog) {
            tick(part<QListWidget>(dialog, "channels"), 0, true);
            part<QSpinBox>(dialog, "speed_percent").setValue(100);
            part<QSpinBox>(dialog, "frame_ms").setValue(0);
            press_save(dialog);
        }));
        QCOMPARE(velmora::testing::read_file("configure.json"), settings_with(""));
    }

    void the_suggested_shift_is_offered_and_taken_by_its_button() {
        Scene scene;
        // C#, D# and F: a tune a semitone above C major.
        velmora::testing::write_file(
            scene.folder.midi() / "sharp.mid",
            velmora::testing::midi_of_notes({{0, 10, 61}, {100, 10, 63}, {200, 10, 65}}));
        scene.window->refresh_list();
        QString suggestion;
        QVERIFY(scene.in_dialog_of(QStringLiteral("sharp.mid"), [&](TuneSettingsDialog& dialog) {
            suggestion = part<QLabel>(dialog, "suggestion").text();
            part<QPushButton>(dialog, "use_suggestion").click();
            press_save(dialog);
        }));
        QCOMPARE(suggestion, QStringLiteral("建议移调 -1 个半音"));
        QCOMPARE(velmora::testing::read_file("configure.json"),
                 settings_with(R"(, "tunes": {"sharp.mid": {"transpose": -1}})"));
    }

    void a_choice_that_takes_no_note_is_told_and_not_saved() {
        Scene scene;
        QString problem;
        bool still_open = false;
        QVERIFY(scene.in_dialog_of(QStringLiteral("two.mid"), [&](TuneSettingsDialog& dialog) {
            QListWidget& channels = part<QListWidget>(dialog, "channels");
            for (int row = 0; row < channels.count(); ++row) {
                tick(channels, row, row == 9);
            }
            press_save(dialog);
            problem = part<QLabel>(dialog, "problem").text();
            still_open = dialog.isVisible();
        }));
        QCOMPARE(problem, QStringLiteral("选定的声道 10 中没有音符"));
        QVERIFY(still_open);
        QCOMPARE(velmora::testing::read_file("configure.json"), settings_with(""));
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(
        argc, argv, [] { return std::make_unique<TuneSettingsDialogTest>(); });
}

#include "tune_settings_dialog_test.moc"
