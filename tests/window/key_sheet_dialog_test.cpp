// "按键谱…": a tune's key sheet in the window, as --keys prints it under the tune's own
// settings, a refused play's "ERR:" line, the sheet saved as a UTF-8 file, and the entry of a
// tune's menu that opens it.
#include <QFile>
#include <QFontInfo>
#include <QtTest>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "default_settings.h"
#include "key_sheet_dialog.h"
#include "menu_test_support.h"
#include "platform_parts.h"
#include "play_window.h"
#include "velmora/core/report/key_sheet.h"
#include "velmora/core/settings/settings.h"
#include "window_test_support.h"

using velmora::testing::StdoutCapture;
using velmora::testing::WarningBoxCloser;
using velmora::testing::WorkingFolder;

namespace {

// C4 at 0 s, D4 at 1 s and a chord of E4 and G4 at 1.5 s.
std::string small_tune() {
    return velmora::testing::midi_of_notes(
        {{0, 480, 60}, {960, 480, 62}, {1440, 240, 64}, {1440, 240, 67}});
}

// The default settings with `tune_choices` as the member "tunes" of configure.json.
std::string settings_with_tunes(const std::string& tune_choices) {
    std::string text = velmora::testing::settings_file_text(4);
    return text.substr(0, text.size() - 1) + R"(, "tunes": )" + tune_choices + "}";
}

// What --keys prints for the file at `path` under the settings in force, made from the core.
QString printed_sheet(const std::string& path) {
    std::string text;
    try {
        for (const velmora::StrikeMoment& moment : velmora::key_sheet(path)) {
            text += velmora::key_sheet_line(moment) + '\n';
        }
    } catch (const std::exception& failure) {
        text = std::string("ERR:") + failure.what() + '\n';
    }
    return QString::fromStdString(text);
}

}  // namespace

class KeySheetDialogTest : public QObject {
    Q_OBJECT

private:
    struct Scene {
        WorkingFolder folder;

        explicit Scene(const std::string& tune_choices) {
            velmora::testing::write_file(folder.path() / "configure.json",
                                         settings_with_tunes(tune_choices));
            std::filesystem::create_directories(folder.midi());
            velmora::testing::write_file(folder.midi() / "small.mid", small_tune());
            velmora::load_configure_quietly();
        }

        std::string tune_path() const { return (folder.midi() / "small.mid").string(); }
    };

private slots:
    void initTestCase() { velmora::hand_platform_file_replacement_to_core(); }

    // The tune's own transposition is in force: an octave up, C4 strikes a.
    void sheet_is_the_one_keys_prints_under_the_tunes_own_settings() {
        Scene scene(R"({"small.mid": {"transpose": 12}})");
        KeySheetDialog dialog(QStringLiteral("small.mid"),
                              QString::fromStdString(scene.tune_path()));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("按键谱：small.mid"));
        QCOMPARE(dialog.sheetView->toPlainText(), printed_sheet(scene.tune_path()));
        QCOMPARE(dialog.sheetView->toPlainText(),
                 QStringLiteral("0:00.000  a\n0:01.000  s\n0:01.500  d g\n"));
        QVERIFY(dialog.sheetView->isReadOnly());
        QVERIFY(QFontInfo(dialog.sheetView->font()).fixedPitch());
    }

    void refused_play_shows_its_err_line() {
        Scene scene(R"({"small.mid": {"tracks": [9]}})");
        KeySheetDialog dialog(QStringLiteral("small.mid"),
                              QString::fromStdString(scene.tune_path()));
        const QString shown = dialog.sheetView->toPlainText();
        QVERIFY(shown.startsWith(QStringLiteral("ERR:")));
        QCOMPARE(shown, printed_sheet(scene.tune_path()));
    }

    void sheet_is_saved_as_utf8_text() {
        Scene scene("{}");
        KeySheetDialog dialog(QStringLiteral("small.mid"),
                              QString::fromStdString(scene.tune_path()));
        const QString saved = QString::fromStdString((scene.folder.path() / "small.txt").string());
        QVERIFY(dialog.save_sheet(saved));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), printed_sheet(scene.tune_path()).toUtf8());
        QVERIFY(!dialog.save_sheet(
            QString::fromStdString((scene.folder.path() / "no folder" / "x.txt").string())));
    }

    void entry_of_a_tunes_menu_opens_its_sheet() {
        Scene scene("{}");
        StdoutCapture output;
        WarningBoxCloser closer(output);
        playWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QString title;
        QString text;
        const velmora::testing::DialogSeen seen =
            velmora::testing::choose_and_use_dialog<KeySheetDialog>(
                *window.playList, 0, QStringLiteral("按键谱…"), [&](KeySheetDialog& dialog) {
                    title = dialog.windowTitle();
                    text = dialog.sheetView->toPlainText();
                });
        QVERIFY(seen.menu.chosen);
        QVERIFY(seen.opened);
        QCOMPARE(title, QStringLiteral("按键谱：small.mid"));
        QCOMPARE(text, QStringLiteral("0:00.000  z\n0:01.000  x\n0:01.500  c b\n"));
        QVERIFY(!window.playThread.isRunning());
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(
        argc, argv, [] { return std::make_unique<KeySheetDialogTest>(); });
}

#include "key_sheet_dialog_test.moc"
