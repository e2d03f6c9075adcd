// The window's MIDI keyboard entry with the setting live_input, on a real X display, with a
// stand-in for the system's MIDI inputs (the platform layer's seam) and a recording key sink in
// place of the game.
#include <QLabel>
#include <QListWidget>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "menu_test_support.h"
#include "play_window.h"
#include "recording_key_sink.h"
#include "smf_bytes.h"
#include "velmora/core/play/instrument.h"
#include "velmora/platform/midi_input.h"
#include "window_test_support.h"

using velmora::testing::KeyEvent;

namespace {

// These are the key codes that the recording sink reports for the instrument keys z and x. The
// tests compare KeyEvent values against them.
constexpr std::uint16_t z = 0x2C;
constexpr std::uint16_t x = 0x2D;

// One keyboard, "测试键盘", whose messages the test sends and which it can unplug, and the
// inputs `more` after it, which only tell the input opened.
class StandInInputs final : public velmora::platform::MidiInputSystem {
public:
    // The window's threads read this through names() and Connection::present() while the test
    // writes it, hence atomic. When false, the keyboard drops out of names() and every open
    // connection reports itself absent.
    std::atomic<bool> plugged_in{true};
    // Names listed after the keyboard. A test sets these to give the entry menu several inputs.
    std::vector<std::string> more;
    // The index passed to the last open(), or -1 before any call. It tells a test which position
    // in names() the window chose.
    std::atomic<int> opened_number{-1};

    // Builds the list fresh on each call, so a change to plugged_in or more shows at the next
    // call. For example, more = {"第二键盘"} gives {"测试键盘", "第二键盘"} while plugged in and only {"第二键盘"}
    // when not.
    velmora::system_types::Result<std::vector<std::string>> names() override {
        std::vector<std::string> all = more;
        if (plugged_in) {
            all.insert(all.begin(), "测试键盘");
        }
        return all;
    }

    // Accepts any number without checking it and keeps the handler, replacing any stored before.
    // The returned connection clears the handler when it is destroyed.
    velmora::system_types::Result<std::unique_ptr<velmora::platform::MidiInputConnection>> open(
        std::size_t number, velmora::platform::MidiMessageHandler on_message) override {
        std::lock_guard lock(mutex_);
        opened_number = static_cast<int>(number);
        handler_ = std::move(on_message);
        return std::unique_ptr<velmora::platform::MidiInputConnection>(new Connection(*this));
    }

    // Copies the bytes so the handler gets a pointer valid for the call. It calls the handler
    // under the mutex, so the call cannot race a connection being destroyed. With no handler
    // stored, the message is dropped.
    void send(std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> message(bytes);
        std::lock_guard lock(mutex_);
        if (handler_) {
            handler_({message.data(), message.size(), std::chrono::steady_clock::now()});
        }
    }

private:
    // The connection the window holds while it listens. Its destructor is what turns send() into a
    // no-op once live play ends.
    struct Connection final : velmora::platform::MidiInputConnection {
        explicit Connection(StandInInputs& inputs) : inputs(inputs) {}
        ~Connection() override {
            std::lock_guard lock(inputs.mutex_);
            inputs.handler_ = nullptr;
        }
        // Reports plugged_in, so setting that false makes an open keyboard look unplugged without
        // closing the connection.
        bool present() override { return inputs.plugged_in; }
        StandInInputs& inputs;
    };

    // Guards handler_ between the test thread calling send() and the window's threads opening and
    // closing connections.
    std::mutex mutex_;
    velmora::platform::MidiMessageHandler handler_;
};

QString status_text(playWindow& window) {
    return window.playStatus->text();
}

// Clicks once at the row's centre before double-clicking and releasing at the same point.
void double_click(QListWidget& list, int row) {
    QPoint centre = list.visualItemRect(list.item(row)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Under these settings C4 strikes z and D4 strikes x, as the tests' key checks expect. live_input
// 1 puts the keyboard entry first in the list.
const char* live_settings =
    R"({"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, "black_key_1": 0, )"
    R"("black_key_2": 3, "black_key_3": 3, "live_input": 1})";

}  // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT

private:
    struct Scene {
        // The input system is installed before the window is built, because the window's list
        // already shows the keyboard entry right after construction.
        explicit Scene(const char* settings) {
            velmora::testing::write_file("configure.json", settings);
            std::filesystem::create_directories(folder.midi());
            // One tune: C4 held for a long while.
            velmora::testing::write_file(
                folder.midi() / "tune.mid",
                velmora::testing::smf({velmora::testing::track(
                    {velmora::testing::note_on(0, 60), velmora::testing::note_off(96000, 60)})}));
            velmora::platform::set_midi_input_system(inputs);
            window = std::make_unique<playWindow>();
            window->show();
            (void)QTest::qWaitForWindowExposed(window.get());
        }
        // Destroys the window before removing the input system, so the window's connection closes
        // while inputs is still installed. It then clears velmora::pressed_key so no key state
        // carries into the next test.
        ~Scene() {
            window.reset();
            velmora::platform::set_midi_input_system(nullptr);
            velmora::pressed_key.clear();
        }

        // Waits up to 10 s for at least `count` events and returns all of them, even if fewer
        // arrived. The caller's comparison then shows any shortfall.
        std::vector<KeyEvent> wait_for_keys(std::size_t count) {
            (void)QTest::qWaitFor([&] { return keys.events().size() >= count; }, 10000);
            return keys.events();
        }

        // Members are built in this order before the constructor body runs, so folder, output and
        // keys exist before the window does.
        velmora::testing::WorkingFolder folder;
        velmora::testing::StdoutCapture output;
        velmora::testing::RecordingKeySink keys;
        std::shared_ptr<StandInInputs> inputs = std::make_shared<StandInInputs>();
        std::unique_ptr<playWindow> window;
    };

private slots:
    // The inner block destroys the first window before the second scene, without live_input, is
    // built. The count message gives 1, the tune alone, though the list has two rows.
    void the_entry_comes_first_with_the_setting_only() {
        {
            Scene scene(live_settings);
            QListWidget& list = *scene.window->playList;
            QCOMPARE(list.count(), 2);
            QCOMPARE(list.item(0)->text(), QStringLiteral("MIDI 键盘：测试键盘"));
            QCOMPARE(list.item(1)->text(), QStringLiteral("tune.mid"));
            QVERIFY(scene.window->msgLabel->text().endsWith(QStringLiteral("目前一共有1条曲目")));
        }
        Scene scene(R"({"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, )"
                    R"("black_key_1": 0, "black_key_2": 3, "black_key_3": 3})");
        QCOMPARE(scene.window->playList->count(), 1);
        QCOMPARE(scene.window->playList->item(0)->text(), QStringLiteral("tune.mid"));
    }

    void double_click_plays_live_until_a_tune_replaces_it() {
        Scene scene(live_settings);
        double_click(*scene.window->playList, 0);
        QCOMPARE(status_text(*scene.window), QStringLiteral("开始演奏：MIDI 键盘：测试键盘"));
        scene.inputs->send({0x90, 60, 100});  // C4: z, with octave 4 for -1
        QCOMPARE(scene.wait_for_keys(1), (std::vector<KeyEvent>{{z, true}}));

        // The tune's double-click ends live play, which lets z go, then plays the tune.
        double_click(*scene.window->playList, 1);
        QCOMPARE(status_text(*scene.window), QStringLiteral("开始演奏：tune.mid"));
        // Three events are expected: z down from live play, z up when the tune's double-click ends
        // live play, and then the tune's first key down, whose key is not checked.
        std::vector<KeyEvent> keys = scene.wait_for_keys(3);
        QCOMPARE(keys.size(), std::size_t{3});
        QCOMPARE(keys[1], (KeyEvent{z, false}));
        QCOMPARE(keys[2].down, true);
        scene.inputs->send({0x90, 62, 100});  // the input is closed: nothing more
        // The 200 ms wait gives a message delivered after the input closed time to show as a
        // fourth event.
        QTest::qWait(200);
        QCOMPARE(scene.keys.events().size(), std::size_t{3});
    }

    // With repeat_count 2 the status shows the tune's round. After the switch to live play, a
    // pause must show only 暂停演奏, without that round.
    void a_live_pause_says_nothing_of_the_tune_played_before() {
        Scene scene(R"({"lowest_pitch_name": -1, "below_limit": 2, "above_limit": 2, )"
                    R"("black_key_1": 0, "black_key_2": 3, "black_key_3": 3, "live_input": 1, )"
                    R"("repeat_count": 2})");
        double_click(*scene.window->playList, 1);
        QTRY_COMPARE(status_text(*scene.window), QStringLiteral("tune.mid　第 1 / 2 遍"));

        // Counts the events recorded before live play starts, so the search below looks only at
        // keys struck after the switch.
        const std::size_t before = scene.keys.events().size();
        double_click(*scene.window->playList, 0);
        // A press counts once live play listens, which a note struck (D4: x) shows.
        QTRY_VERIFY([&] {
            // Sends D4 again on each retry, because a message sent before the input opens finds no
            // handler and is dropped.
            scene.inputs->send({0x90, 62, 100});
            const std::vector<KeyEvent> keys = scene.keys.events();
            return std::find(keys.begin() + static_cast<std::ptrdiff_t>(before), keys.end(),
                             KeyEvent{x, true}) != keys.end();
        }());
        // Calls pause_play from a separate thread that is joined at once. The status is then
        // awaited with QTRY, since it may change after the call returns.
        std::thread([&scene] { scene.window->livePlayThread->pause_play(); }).join();
        QTRY_COMPARE(status_text(*scene.window), QStringLiteral("暂停演奏"));
    }

    void an_unplugged_keyboard_ends_live_play_with_its_keys_let_go() {
        Scene scene(live_settings);
        double_click(*scene.window->playList, 0);
        scene.inputs->send({0x90, 60, 100});
        QCOMPARE(scene.wait_for_keys(1), (std::vector<KeyEvent>{{z, true}}));
        // Makes present() false while the connection stays open. The window must notice within 3
        // s, let z go, and print the message to stdout.
        scene.inputs->plugged_in = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                return status_text(*scene.window) ==
                       QStringLiteral("MIDI 输入设备已断开：测试键盘");
            },
            3000));
        QCOMPARE(scene.keys.events(), (std::vector<KeyEvent>{{z, true}, {z, false}}));
        QVERIFY(scene.output.text().find("MIDI 输入设备已断开：测试键盘\n") != std::string::npos);
    }

    void the_entry_names_the_input_as_it_is_at_the_double_click() {
        Scene scene(live_settings);
        // The list was built with the keyboard present. Unplugging it afterwards makes the
        // double-click find no input, so the entry's text changes and the status shows an ERR:
        // line.
        scene.inputs->plugged_in = false;
        // The window opened with the keyboard: it is gone at the double-click.
        double_click(*scene.window->playList, 0);
        QCOMPARE(scene.window->playList->item(0)->text(),
                 QStringLiteral("MIDI 键盘：没有找到 MIDI 输入设备"));
        QVERIFY(status_text(*scene.window).startsWith(QStringLiteral("ERR:")));

        scene.inputs->plugged_in = true;
        double_click(*scene.window->playList, 0);
        QCOMPARE(scene.window->playList->item(0)->text(), QStringLiteral("MIDI 键盘：测试键盘"));
        QCOMPARE(status_text(*scene.window), QStringLiteral("开始演奏：MIDI 键盘：测试键盘"));
        scene.inputs->send({0x90, 60, 100});
        QCOMPARE(scene.wait_for_keys(1), (std::vector<KeyEvent>{{z, true}}));
    }

    void the_entry_menu_chooses_among_several_inputs() {
        Scene scene(live_settings);
        scene.inputs->more = {"第二键盘", "第三键盘"};
        QListWidget& list = *scene.window->playList;

        // The row's menu lists every input name between two separators. Choosing one only renames
        // the entry, and 播放 then opens that input.
        velmora::testing::MenuSeen seen =
            velmora::testing::choose_in_row_menu(list, 0, QStringLiteral("第三键盘"));
        QVERIFY(seen.chosen);
        QCOMPARE(seen.texts,
                 (QStringList{QStringLiteral("播放"), QString(), QStringLiteral("测试键盘"),
                              QStringLiteral("第二键盘"), QStringLiteral("第三键盘"), QString(),
                              QStringLiteral("刷新列表"), QStringLiteral("设置…")}));
        QCOMPARE(list.item(0)->text(), QStringLiteral("MIDI 键盘：第三键盘"));
        QVERIFY(velmora::testing::choose_in_row_menu(list, 0, QStringLiteral("播放")).chosen);
        // Index 2 is 第三键盘 in {测试键盘, 第二键盘, 第三键盘}.
        QCOMPARE(scene.inputs->opened_number.load(), 2);
        QCOMPARE(status_text(*scene.window), QStringLiteral("开始演奏：MIDI 键盘：第三键盘"));

        // An input added before it moves it; the choice follows its name.
        scene.window->stop_play_thread();
        // With 新键盘 inserted first, 第三键盘 moves to index 3 of names(), and the window still opens it
        // by its name.
        scene.inputs->more = {"新键盘", "第二键盘", "第三键盘"};
        double_click(list, 0);
        QCOMPARE(scene.inputs->opened_number.load(), 3);
        // Unplugged, the first input is played in its place.
        scene.window->stop_play_thread();
        // With 第三键盘 no longer listed, the window falls back to the first name, 测试键盘 at index 0,
        // and the entry shows that name.
        scene.inputs->more = {"新键盘"};
        double_click(list, 0);
        QCOMPARE(list.item(0)->text(), QStringLiteral("MIDI 键盘：测试键盘"));
        QCOMPARE(scene.inputs->opened_number.load(), 0);
    }
};

int main(int argc, char** argv) {
    return velmora::testing::window_test_main(argc, argv,
                                              [] { return std::make_unique<LiveWindowTest>(); });
}

#include "live_window_test.moc"
