// The window edition's one window: the file list of midi/, the status line, the stop chord
// Ctrl+Shift+G and the Esc key.
#pragma once

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "live_play_thread.h"
#include "play_thread.h"
#include "status_line.h"
#include "tune_menu.h"
#include "tune_queue.h"
#include "velmora/core/settings/settings.h"
#include "velmora/platform/global_hotkey.h"

class playWindow : public QWidget {
    Q_OBJECT

public:
    // Reads the settings (through the player thread), registers the stop chord, makes the Esc
    // shortcut and builds the contents; warning boxes of a failed start run in here.
    explicit playWindow(QWidget* parent = nullptr);

    // Builds the window's contents and lists midi/; called once by the constructor.
    void setup_ui();

    // Ends any play: "停止演奏" on the status line, the stop request, up to 0.1 s of grace for
    // the player to end, then an end at once if it still runs. Returns once no play runs, with
    // the settings saved meanwhile in force.
    void stop_play_thread();

    // Emits sig_hot_key with `i_str`; safe on any thread.
    void send_key_event(const QString& i_str);

signals:
    void sig_hot_key(const QString& i_str);
    // A press of tune_hotkeys' chord for the listing's tune `index` (from 0).
    void sig_tune_hotkey(int index);

public slots:
    void play_item_clicked(QListWidgetItem* item);
    void play_midi(const QModelIndex& index);
    void show_stop_play(const QString& msg);
    // With show_progress on: the playing tune's name and how far it has come in its `round`.
    void show_play_progress(const QString& text, int round);
    // With repeats: the round that begins, of `rounds` (0: until stopped), beside the name.
    void show_play_round(int round, int rounds);
    // The live entry's double-click: "开始演奏：" with the entry's text, then live play on the
    // input in use, or the reason on the status line when it cannot be opened.
    void play_live(const QString& entry);
    // A press of the stop chord: prints it and stops the play.
    void mkey_press_event(const QString& i_str);
    // Esc: stops the play, gives up the chord and quits the application.
    void stop_tool();
    // "检查…": the check of the tune `name` of midi/ in a modal dialog.
    void check_tune(const QString& name);
    // "设置…": the settings dialog, modal; what it saves is in force from the next play on.
    void edit_settings();
    // Settings just saved: in force at once while nothing plays, else from the next play on.
    void use_settings(const velmora::ConfigureRecord& record);
    // Plays the tune `name` of fileList as a double-click on its entry does.
    void play_tune(const QString& name);
    // A tune hotkey: plays fileList's tune `index` as play_tune does; nothing when the list
    // has fewer tunes.
    void play_hotkey_tune(int index);
    // "定时开始…": asks for a moment today and plays `name` from that moment, with the countdown
    // on the status line; a time refused gives its warning and plays nothing.
    void play_tune_at(const QString& name);
    // "从…开始播放…": asks for a moment of the tune `name` and plays it from there.
    void play_tune_from(const QString& name);
    // "从这首开始连续播放": plays the tunes of fileList from `name` on, one after another, in a
    // random order after it with "随机顺序" ticked; a stop ends the list.
    void play_list_from(const QString& name);
    // At a play's end: the next tune of the list being played, if any.
    void play_next_in_list();
    // "刷新列表" and F5: lists midi/ again into fileList and the list, and the count of the help
    // text with it; a play goes on.
    void refresh_list();

public:
    // Declared before hk_stop, so that it is destroyed after it: once the chord's thread has
    // ended nothing can ask for a stop while the player is ended and joined.
    PlayThread playThread;
    // Live play from a MIDI input (the first unless the entry's menu chose another), with the
    // setting live_input 1 only; its entry is the list's first, before the tunes.
    std::unique_ptr<LivePlayThread> livePlayThread;
    // The live play that the pause chord's thread presses through to, once it is made.
    std::atomic<LivePlayThread*> live_pause_target{nullptr};
    std::unique_ptr<velmora::platform::GlobalHotkey> hk_stop;
    QVBoxLayout* widgetLayout = nullptr;
    QListWidget* playList = nullptr;
    QStringList fileList;
    QLabel* msgLabel = nullptr;
    QLabel* playStatus = nullptr;
    // The pause chord as registered beside the stop chord; empty when none is.
    velmora::platform::HotkeyChord pause_chord;
    // The tune hotkeys' chords registered beside the stop chord.
    std::vector<velmora::platform::HotkeyChord> tune_chords;
    // The name of the entry played last, for the progress on the status line.
    QString playingName;
    // The list's context menus; their entries are added in add_menu_entries.
    TuneMenu* tuneMenu = nullptr;
    // "刷新列表", also on F5 while the window is active.
    QAction* refreshAction = nullptr;
    // "随机顺序" in a tune's menu: the order of "从这首开始连续播放".
    QAction* shuffleOption = nullptr;
    // playStatus as the status line that shortens a name that does not fit.
    StatusLine* statusLine = nullptr;
    // The list that "从这首开始连续播放" plays.
    TuneQueue tuneQueue;
    // The plays started and the finishes of the player seen, which tell the finish of the
    // play that runs from that of one it replaced.
    long long playsStarted = 0;
    long long playsFinished = 0;
    // The round of the playing tune and the rounds asked for, told as each round begins while
    // they are not 1; and the last progress text of the round, while show_progress tells it.
    int playingRound = 1;
    int playingRounds = 1;
    QString lastProgress;

private:
    // The entries of the list's context menus, in their order.
    void add_menu_entries();
    // The live entry's menu: "播放" and the system's MIDI inputs, the one in use ticked; a
    // choice makes it the entry's.
    void add_live_entries(QMenu& menu);
    // Lists midi/ into fileList; a failure warns as at start and leaves fileList empty.
    void list_midi_entries();
    // "开始演奏：" with `name` and the play of midi/`name` from `start_at`; no play may be
    // running.
    void start_tune(const QString& name, std::chrono::nanoseconds start_at = {});
    // The playing tune's name, with its place in the list being played and its round.
    QString playing_title() const;
    // The help text above the list, with the number of entries that it holds.
    QString help_text() const;
    // With pause_chord set, registers it on hk_stop; a failure warns as the stop chord's does.
    void register_pause_chord();
    // With tune_hotkeys set, registers its ten chords on hk_stop into tune_chords; each
    // failure warns as the stop chord's does, and the others work without it.
    void register_tune_hotkeys();
    // Gives up `chord` on hk_stop; a failure warns ("热键注销失败") with the reason on the
    // console.
    void give_up_chord(const velmora::platform::HotkeyChord& chord);
    // Puts the settings held by use_settings in force; the stop sequence calls it, once nothing
    // plays.
    void put_held_settings_in_force();
    // True while the player thread or the live entry's thread runs a play.
    bool play_running() const;

    std::optional<velmora::ConfigureRecord> held_settings_;
};
