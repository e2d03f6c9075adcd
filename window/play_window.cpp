#include "play_window.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "check_dialog.h"
#include "clock_state_line.h"
#include "key_sheet_dialog.h"
#include "settings_dialog.h"
#include "start_point_dialog.h"
#include "timed_start_dialog.h"
#include "tune_settings_dialog.h"
#include "velmora/core/midi/midi_folder.h"
#include "velmora/core/settings/settings.h"
#include "velmora/core/settings/settings_values.h"
#include "velmora/core/text/console_text.h"
#include "warning_box.h"

namespace {

using velmora::platform::HotkeyFailure;

const velmora::platform::HotkeyChord stop_chord = {"control", "shift", "g"};

// How long a stop request may take effect by itself before the play is ended at once, and
// the pause before the chord is given up on quitting.
constexpr unsigned long grace_period_ms = 100;

void print_line(const QString& text) {
    velmora::print_line(text.toStdString());
}

// A failed registration: the warning, then the facility's reason on the console.
void warn_registration_failed(const velmora::platform::HotkeyOutcome& registered) {
    show_warning(registered.kind() == HotkeyFailure::conflict ? QStringLiteral("热键设置冲突")
                                                              : QStringLiteral("热键设置失败"));
    velmora::print_line(registered.reason());
}

}  // namespace

playWindow::playWindow(QWidget* parent) : QWidget(parent) {
    connect(this, &playWindow::sig_hot_key, this, &playWindow::mkey_press_event);

    hk_stop = std::make_unique<velmora::platform::GlobalHotkey>();
    velmora::platform::HotkeyOutcome registered = hk_stop->register_chord(
        stop_chord, [this](const std::string&) { send_key_event(QStringLiteral("stop")); });
    if (!registered.ok()) {
        warn_registration_failed(registered);
    }
    register_pause_chord();
    connect(this, &playWindow::sig_tune_hotkey, this, &playWindow::play_hotkey_tune);
    register_tune_hotkeys();

    auto* escape = new QShortcut(QKeySequence(QStringLiteral("Escape")), this);
    connect(escape, &QShortcut::activated, this, &playWindow::stop_tool);

    setup_ui();
}

void playWindow::register_pause_chord() {
    std::optional<std::string> text = velmora::configure_text("pause_chord");
    if (!text) {
        return;
    }
    // The settings file has been checked: the text is a chord.
    pause_chord = velmora::chord_key_names(*text).value_or(velmora::platform::HotkeyChord{});
    // The chord's thread presses straight through to the player: a pause needs nothing of the
    // GUI thread, which may be busy in a stop sequence.
    velmora::platform::HotkeyOutcome registered =
        hk_stop->register_chord(pause_chord, [this](const std::string&) {
            playThread.pause_play();
            if (LivePlayThread* live = live_pause_target.load()) {
                live->pause_play();
            }
        });
    if (!registered.ok()) {
        pause_chord.clear();
        warn_registration_failed(registered);
    }
}

void playWindow::register_tune_hotkeys() {
    std::optional<std::string> modifiers = velmora::configure_text("tune_hotkeys");
    if (!modifiers) {
        return;
    }
    // The settings file has been checked: the text is a set of modifiers.
    std::vector<velmora::platform::HotkeyChord> chords =
        velmora::tune_hotkey_chords(*modifiers)
            .value_or(std::vector<velmora::platform::HotkeyChord>{});
    for (std::size_t index = 0; index < chords.size(); ++index) {
        velmora::platform::HotkeyOutcome registered = hk_stop->register_chord(
            chords[index],
            [this, index](const std::string&) { emit sig_tune_hotkey(static_cast<int>(index)); });
        if (registered.ok()) {
            tune_chords.push_back(chords[index]);
        } else {
            warn_registration_failed(registered);
        }
    }
}

void playWindow::setup_ui() {
    setWindowTitle(QStringLiteral("Velmora"));
    setWindowIcon(QIcon(QStringLiteral("icon.ico")));
    setFixedSize(360, 400);
    setWindowFlags(Qt::WindowStaysOnTopHint);

    widgetLayout = new QVBoxLayout(this);
    widgetLayout->setObjectName(QStringLiteral("widgetLayout"));

    playList = new QListWidget();
    playList->setMinimumSize(340, 60);

    list_midi_entries();
    playList->addItems(fileList);

    msgLabel = new QLabel(help_text());
    msgLabel->setMinimumSize(360, 50);
    msgLabel->setAlignment(Qt::AlignLeft);
    msgLabel->setObjectName(QStringLiteral("msgLabel"));

    // The status line exists from here on; a chord press before it was queued during a
    // warning box and is dropped (see mkey_press_event).
    statusLine = new StatusLine(QStringLiteral("请选择一首音乐开始演奏"));
    playStatus = statusLine;
    playStatus->setMinimumSize(360, 20);

    if (velmora::configure_value("live_input") == 1) {
        livePlayThread = std::make_unique<LivePlayThread>();
        live_pause_target.store(livePlayThread.get());
        playList->insertItem(0, livePlayThread->entry_text());
        connect(livePlayThread.get(), &LivePlayThread::playSignal, this,
                &playWindow::show_stop_play);
    }

    widgetLayout->addWidget(msgLabel);
    widgetLayout->addWidget(playList);
    widgetLayout->addWidget(playStatus);

    connect(playList, &QListWidget::itemClicked, this, &playWindow::play_item_clicked);
    connect(playList, &QListWidget::doubleClicked, this, &playWindow::play_midi);
    connect(&playThread, &PlayThread::playSignal, this, &playWindow::show_stop_play);
    connect(&playThread, &PlayThread::progressSignal, this, &playWindow::show_play_progress);
    connect(&playThread, &PlayThread::roundSignal, this, &playWindow::show_play_round);
    connect(&playThread, &QThread::finished, this, &playWindow::play_next_in_list);

    add_menu_entries();
}

void playWindow::list_midi_entries() {
    fileList.clear();
    try {
        for (const std::string& name : velmora::list_midi_folder()) {
            fileList.append(QString::fromStdString(name));
        }
    } catch (const velmora::MidiFolderError& failure) {
        show_warning(QStringLiteral("没有找到midi文件"));
        velmora::print_line(failure.what());
    }
}

QString playWindow::help_text() const {
    return QStringLiteral(
               "双击列表选项开始或停止演奏\n"
               "Esc退出程序，Ctrl+Shift+G停止演奏\n"
               "目前一共有%1条曲目")
        .arg(fileList.size());
}

void playWindow::add_menu_entries() {
    tuneMenu = new TuneMenu(
        *playList,
        [this](int row) -> std::optional<QString> {
            int tune = livePlayThread ? row - 1 : row;
            return tune >= 0 && tune < fileList.size() ? std::optional(fileList.at(tune))
                                                       : std::nullopt;
        },
        [this](int row) { play_midi(playList->model()->index(row, 0)); });
    tuneMenu->add_tune_entry(QStringLiteral("播放"),
                             [this](const QString& name) { play_tune(name); });
    tuneMenu->add_tune_entry(QStringLiteral("定时开始…"),
                             [this](const QString& name) { play_tune_at(name); });
    tuneMenu->add_tune_entry(QStringLiteral("检查…"),
                             [this](const QString& name) { check_tune(name); });
    tuneMenu->add_tune_entry(QStringLiteral("从…开始播放…"),
                             [this](const QString& name) { play_tune_from(name); });
    tuneMenu->add_tune_entry(QStringLiteral("从这首开始连续播放"),
                             [this](const QString& name) { play_list_from(name); });
    shuffleOption = tuneMenu->add_tune_option(QStringLiteral("随机顺序"));
    tuneMenu->add_tune_entry(QStringLiteral("本曲设置…"), [this](const QString& name) {
        TuneSettingsDialog dialog(name, this);
        dialog.exec();
    });
    tuneMenu->add_tune_entry(QStringLiteral("按键谱…"), [this](const QString& name) {
        // As for a check: the sheet goes by the settings that the next play takes.
        if (!play_running()) {
            put_held_settings_in_force();
        }
        KeySheetDialog dialog(
            name, QString::fromStdString(velmora::midi_entry_path(name.toStdString())), this);
        dialog.exec();
    });
    if (livePlayThread) {
        tuneMenu->set_live_entries([this](QMenu& menu) { add_live_entries(menu); });
    }

    refreshAction = new QAction(QStringLiteral("刷新列表"), this);
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refreshAction, &QAction::triggered, this, &playWindow::refresh_list);
    addAction(refreshAction);
    tuneMenu->add_list_entry(refreshAction);
    auto* settings = new QAction(QStringLiteral("设置…"), this);
    connect(settings, &QAction::triggered, this, &playWindow::edit_settings);
    tuneMenu->add_list_entry(settings);
}

void playWindow::add_live_entries(QMenu& menu) {
    menu.addAction(QStringLiteral("播放"), [this] { play_midi(playList->model()->index(0, 0)); });
    menu.addSeparator();
    const std::vector<std::string> names = LivePlayThread::input_names();
    if (names.empty()) {
        menu.addAction(QStringLiteral("没有找到 MIDI 输入设备"))->setEnabled(false);
    }
    const std::string in_use = livePlayThread->input_in_use();
    for (const std::string& name : names) {
        QAction* input = menu.addAction(QString::fromStdString(name), [this, name] {
            livePlayThread->choose_input(name);
            playList->item(0)->setText(livePlayThread->entry_text());
        });
        input->setCheckable(true);
        input->setChecked(name == in_use);
    }
    playList->item(0)->setText(livePlayThread->entry_text());
}

void playWindow::refresh_list() {
    list_midi_entries();
    // The live entry stays first.
    while (playList->count() > (livePlayThread ? 1 : 0)) {
        delete playList->takeItem(playList->count() - 1);
    }
    playList->addItems(fileList);
    msgLabel->setText(help_text());
}

void playWindow::play_item_clicked(QListWidgetItem* item) {
    QString text = QStringLiteral("你选择了：") + item->text();
    print_line(text);
    statusLine->show_text(text, item->text());
}

void playWindow::play_midi(const QModelIndex& index) {
    stop_play_thread();
    int row = index.row();
    if (livePlayThread) {
        if (row == 0) {
            // The entry names the input as the system offers it at this moment.
            playList->item(0)->setText(livePlayThread->entry_text());
            play_live(playList->item(0)->text());
            return;
        }
        --row;  // the tunes follow the live entry
    }
    start_tune(fileList.at(row));
}

void playWindow::play_tune(const QString& name) {
    stop_play_thread();
    start_tune(name);
}

void playWindow::play_hotkey_tune(int index) {
    // Only a warning box at start can deliver a press before the window is complete.
    if (playStatus == nullptr || index >= fileList.size()) {
        return;
    }
    play_tune(fileList.at(index));
}

void playWindow::play_tune_at(const QString& name) {
    std::optional<TimedStartChoice> choice = ask_timed_start(this);
    if (!choice) {
        return;
    }
    if (!choice->moment) {
        show_warning(choice->refusal);
        print_line(choice->refusal);
        return;
    }
    stop_play_thread();
    if (std::optional<std::string> clock = velmora::clock_state_line()) {
        velmora::print_line(*clock);
    }
    playThread.set_timed_start(*choice->moment);
    start_tune(name);
}

void playWindow::play_tune_from(const QString& name) {
    const std::string path = velmora::midi_entry_path(name.toStdString());
    std::chrono::nanoseconds length{};
    try {
        length = StartPointDialog::length_of(path);
    } catch (const std::exception& failure) {
        QString text = QStringLiteral("ERR:") + QString::fromStdString(failure.what());
        print_line(text);
        statusLine->show_text(text, name);
        return;
    }
    StartPointDialog dialog(name, length, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    stop_play_thread();
    start_tune(name, dialog.start_point());
}

void playWindow::play_list_from(const QString& name) {
    stop_play_thread();
    tuneQueue.start(fileList, static_cast<int>(fileList.indexOf(name)), shuffleOption->isChecked());
    start_tune(tuneQueue.current());
}

void playWindow::play_next_in_list() {
    // Each play started finishes once: a finish that comes after the next play has begun is
    // that of the play it replaced. A stop has ended the list already.
    ++playsFinished;
    if (playsFinished != playsStarted || !tuneQueue.active()) {
        return;
    }
    // The thread tells its finish just before it ends.
    playThread.wait();
    if (tuneQueue.advance()) {
        start_tune(tuneQueue.current());
    }
}

void playWindow::start_tune(const QString& name, std::chrono::nanoseconds start_at) {
    playingName = name;
    playingRound = 1;
    playingRounds = 1;
    lastProgress.clear();
    QString text = QStringLiteral("开始演奏：") + playing_title();
    print_line(text);
    statusLine->show_text(text, name);
    playThread.set_file_path(QString::fromStdString(velmora::midi_entry_path(name.toStdString())));
    playThread.set_start_point(start_at);
    ++playsStarted;
    playThread.start();
}

QString playWindow::playing_title() const {
    QString title = playingName;
    if (tuneQueue.active()) {
        title += QStringLiteral("　") + tuneQueue.position_text();
    }
    if (playingRounds != 1) {
        title += playingRounds == 0
                     ? QStringLiteral("　第 %1 遍").arg(playingRound)
                     : QStringLiteral("　第 %1 / %2 遍").arg(playingRound).arg(playingRounds);
    }
    return title;
}

void playWindow::play_live(const QString& entry) {
    // Nothing of the tune played before belongs to live play's pauses.
    playingName = entry;
    playingRounds = 1;
    lastProgress.clear();
    QString text = QStringLiteral("开始演奏：") + entry;
    print_line(text);
    statusLine->show_text(text, entry);
    velmora::system_types::Outcome started = livePlayThread->start_live();
    if (!started.ok()) {
        QString failure = QStringLiteral("ERR:") + QString::fromStdString(started.reason());
        print_line(failure);
        statusLine->show_text(failure);
    }
}

void playWindow::show_stop_play(const QString& msg) {
    // A pause keeps the tune, its time and its round in view; without the time, so does the
    // play that goes on after it.
    const bool rounds_shown = playingRounds != 1;
    const bool kept =
        msg == QStringLiteral("暂停演奏")
            ? !lastProgress.isEmpty() || rounds_shown
            : msg == QStringLiteral("继续演奏") && lastProgress.isEmpty() && rounds_shown;
    if (!kept) {
        statusLine->show_text(msg, playingName);
        return;
    }
    QString text = msg + QStringLiteral("：") + playing_title();
    if (!lastProgress.isEmpty()) {
        text += QStringLiteral("　") + lastProgress;
    }
    statusLine->show_text(text, playingName);
}

void playWindow::show_play_progress(const QString& text, int round) {
    // A time sent just before a stop may arrive after it.
    if (!playThread.playFlag.load()) {
        return;
    }
    lastProgress = text;
    playingRound = round;
    statusLine->show_text(playing_title() + QStringLiteral("　") + text, playingName);
}

void playWindow::show_play_round(int round, int rounds) {
    // A round sent just before a stop may arrive after it.
    if (!playThread.playFlag.load()) {
        return;
    }
    playingRound = round;
    playingRounds = rounds;
    // The time of the round before, or the countdown, is gone (with show_progress, the new
    // time follows at once).
    lastProgress.clear();
    // A single round is told only as its countdown ends: the play begins as any other.
    statusLine->show_text(
        rounds == 1 ? QStringLiteral("开始演奏：") + playing_title() : playing_title(),
        playingName);
}

void playWindow::stop_play_thread() {
    statusLine->show_text(QStringLiteral("停止演奏"));
    tuneQueue.clear();
    playThread.stop_play();
    if (livePlayThread) {
        livePlayThread->stop_play();
    }
    // The grace period blocks the GUI thread on purpose: no other handler may start a play
    // before this one has ended. It lasts no longer than the player takes to end.
    if (!playThread.wait(grace_period_ms)) {
        playThread.end_play_now();
        playThread.wait();
    }
    if (livePlayThread) {
        // Live play waits for the keyboard, not for a due time: it is always ended here.
        livePlayThread->end_play_now();
        livePlayThread->wait();
        livePlayThread->close_input();
    }
    put_held_settings_in_force();
}

void playWindow::send_key_event(const QString& i_str) {
    emit sig_hot_key(i_str);
}

void playWindow::mkey_press_event(const QString& i_str) {
    // Only a warning box at start can deliver a press before the window is complete.
    if (playStatus == nullptr) {
        return;
    }
    print_line(QStringLiteral("按下的按键是") + i_str);
    stop_play_thread();
}

void playWindow::stop_tool() {
    stop_play_thread();
    QThread::msleep(grace_period_ms);
    velmora::platform::HotkeyOutcome given_up = hk_stop->unregister_chord(stop_chord);
    if (!given_up.ok()) {
        show_warning(QStringLiteral("热键注销失败"));
        velmora::print_line(given_up.reason());
    }
    if (!pause_chord.empty()) {
        given_up = hk_stop->unregister_chord(pause_chord);
        if (!given_up.ok()) {
            show_warning(QStringLiteral("热键注销失败"));
            velmora::print_line(given_up.reason());
        }
    }
    QCoreApplication::quit();
    print_line(QStringLiteral("退出了应用！！！"));
}

bool playWindow::play_running() const {
    return playThread.isRunning() || (livePlayThread && livePlayThread->isRunning());
}

void playWindow::check_tune(const QString& name) {
    // A play that has ended by itself leaves the settings saved meanwhile held: the check goes
    // by those the next play takes.
    if (!play_running()) {
        put_held_settings_in_force();
    }
    CheckDialog dialog(name, QString::fromStdString(velmora::midi_entry_path(name.toStdString())),
                       play_running(), this);
    dialog.exec();
}

void playWindow::edit_settings() {
    SettingsDialog dialog(this);
    connect(&dialog, &SettingsDialog::settingsSaved, this, &playWindow::use_settings);
    dialog.exec();
}

void playWindow::use_settings(const velmora::ConfigureRecord& record) {
    held_settings_ = record;
    // A play reads the settings as it goes: they change only between plays.
    if (!play_running()) {
        put_held_settings_in_force();
    }
}

void playWindow::put_held_settings_in_force() {
    if (!held_settings_) {
        return;
    }
    const std::optional<std::string> chord_before = velmora::configure_text("pause_chord");
    const std::optional<std::string> tune_keys_before = velmora::configure_text("tune_hotkeys");
    velmora::configure = *held_settings_;
    held_settings_.reset();
    if (velmora::configure_text("pause_chord") != chord_before) {
        if (!pause_chord.empty()) {
            give_up_chord(pause_chord);
            pause_chord.clear();
        }
        register_pause_chord();
    }
    if (velmora::configure_text("tune_hotkeys") != tune_keys_before) {
        for (const velmora::platform::HotkeyChord& chord : tune_chords) {
            give_up_chord(chord);
        }
        tune_chords.clear();
        register_tune_hotkeys();
    }
}

void playWindow::give_up_chord(const velmora::platform::HotkeyChord& chord) {
    velmora::platform::HotkeyOutcome given_up = hk_stop->unregister_chord(chord);
    if (!given_up.ok()) {
        show_warning(QStringLiteral("热键注销失败"));
        velmora::print_line(given_up.reason());
    }
}
