// The context menus of the window's list, opened by a right-click, the menu key or Shift+F10:
// one on a tune, one on the list's empty part, and one on the live entry. Each entry is added
// once, with its action; a menu is built afresh each time it opens.
#pragma once

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TuneMenu : public QObject {
    Q_OBJECT

public:
    // The tune of a row of the list, as fileList names it, or nothing for a row that is not a
    // tune (the live entry).
    using TuneAtRow = std::function<std::optional<QString>(int row)>;
    using TuneAction = std::function<void(const QString& name)>;
    // Fills the live entry's menu, above the list's own entries.
    using LiveEntries = std::function<void(QMenu& menu)>;

    // Watches `list` for context-menu requests and Enter; `play_row` plays a row as a
    // double-click does.
    TuneMenu(QListWidget& list, TuneAtRow tune_at, std::function<void(int row)> play_row);

    // Adds an entry to every tune's menu, after those added before: `action` runs with the tune.
    void add_tune_entry(const QString& text, TuneAction action);
    // Adds a checkable entry to every tune's menu that keeps its state for the window's life;
    // gives the action, whose isChecked() tells it.
    QAction* add_tune_option(const QString& text);
    // Adds an entry to every menu, below a tune's own entries and on the list's empty part.
    void add_list_entry(QAction* action);
    // Sets what the live entry's menu offers besides the list's own entries.
    void set_live_entries(LiveEntries fill);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu of `row`, or of the list's empty part when `row` is -1; exec() shows it.
    std::unique_ptr<QMenu> menu_for(int row) const;

    struct TuneEntry {
        QString text;
        TuneAction action;
        QAction* option = nullptr;  // a checkable entry: this action, owned by the menu object
    };

    // Shows the menu of `row` (-1: the empty part) at `global_position` until it closes.
    void open_menu(int row, const QPoint& global_position);
    // The menu of the entry with the focus frame (the current one), selected, beside it; of
    // the empty part when the list has no current entry.
    void open_keyboard_menu();
    // The row of the list's selected entry; -1 when none is.
    int selected_row() const;

    QListWidget& list_;
    TuneAtRow tune_at_;
    std::function<void(int row)> play_row_;
    std::vector<TuneEntry> tune_entries_;
    std::vector<QAction*> list_entries_;
    LiveEntries live_entries_;
};
