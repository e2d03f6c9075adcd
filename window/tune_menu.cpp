/*
 * Builds and shows the list's context menus from entries registered once, and turns Enter on a
 * selected row into play. The object filters events of both the list and its viewport. A mouse
 * request opens the menu of the row under the pointer; a keyboard request opens the menu of the
 * current row. open_menu takes a freshly built QMenu from menu_for. menu_for chooses by tune_at: a
 * tune's row gets the tune entries, any other row gets the live entries, and -1 gets neither. The
 * list entries end each menu.
 */
#include "tune_menu.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <utility>

// The list is the parent, so this object is deleted with it and list_ stays valid for its whole
// life.
TuneMenu::TuneMenu(QListWidget& list, TuneAtRow tune_at, std::function<void(int row)> play_row)
    : QObject(&list), list_(list), tune_at_(std::move(tune_at)), play_row_(std::move(play_row)) {
    // A right-click reaches the viewport; the menu key and Shift+F10 the list, which has the
    // focus.
    list_.installEventFilter(this);
    list_.viewport()->installEventFilter(this);
}

void TuneMenu::add_tune_entry(const QString& text, TuneAction action) {
    // A null option marks a plain entry, which menu_for turns into a new action each time.
    tune_entries_.push_back({text, std::move(action), nullptr});
}

QAction* TuneMenu::add_tune_option(const QString& text) {
    auto* option = new QAction(text, this);
    option->setCheckable(true);
    // The one checkable action, owned by this object, is added to every tune's menu, so its state
    // outlives each menu.
    tune_entries_.push_back({text, {}, option});
    return option;
}

void TuneMenu::add_list_entry(QAction* action) {
    list_entries_.push_back(action);
}

void TuneMenu::set_live_entries(LiveEntries fill) {
    live_entries_ = std::move(fill);
}

std::unique_ptr<QMenu> TuneMenu::menu_for(int row) const {
    auto menu = std::make_unique<QMenu>();
    std::optional<QString> tune = row >= 0 ? tune_at_(row) : std::nullopt;
    if (tune) {
        for (const TuneEntry& entry : tune_entries_) {
            if (entry.option != nullptr) {
                menu->addAction(entry.option);
                continue;
            }
            // Copies of the action and the name are captured, so the menu's entries do not depend
            // on the entry or the row afterwards.
            TuneAction action = entry.action;
            QString name = *tune;
            menu->addAction(entry.text, [action, name] { action(name); });
        }
    } else if (row >= 0 && live_entries_) {
        live_entries_(*menu);
    }
    // The separator appears only with entries both above and below it.
    if (!menu->isEmpty() && !list_entries_.empty()) {
        menu->addSeparator();
    }
    for (QAction* action : list_entries_) {
        menu->addAction(action);
    }
    return menu;
}

void TuneMenu::open_menu(int row, const QPoint& global_position) {
    std::unique_ptr<QMenu> menu = menu_for(row);
    // An empty menu is not shown, for example on the empty part when no list entries were added.
    if (!menu->isEmpty()) {
        menu->exec(global_position);
    }
}

bool TuneMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (request->reason() == QContextMenuEvent::Mouse) {
            // indexAt takes viewport coordinates, so the global position is mapped there. A click
            // below the last row gives an invalid index, and so -1.
            QModelIndex at = list_.indexAt(list_.viewport()->mapFromGlobal(request->globalPos()));
            open_menu(at.isValid() ? at.row() : -1, request->globalPos());
        } else {
            open_keyboard_menu();
        }
        // Every context-menu request is consumed, so the list does not handle it as well.
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == &list_) {
        auto* press = static_cast<QKeyEvent*>(event);
        int key = press->key();
        int row = selected_row();
        // Enter is only taken with a selected row; otherwise the list handles it as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0) {
            play_row_(row);
            return true;
        }
#ifndef Q_OS_WIN
        // Windows itself turns Shift+F10 into a context-menu request; X11 leaves it to the
        // program, as Qt does with the menu key.
        if (key == Qt::Key_F10 && press->modifiers() == Qt::ShiftModifier) {
            open_keyboard_menu();
            return true;
        }
#endif
    }
    return QObject::eventFilter(watched, event);
}

int TuneMenu::selected_row() const {
    QListWidgetItem* current = list_.currentItem();
    // A current item counts only when selected, so a focus frame alone does not play a row.
    return current != nullptr && current->isSelected() ? list_.row(current) : -1;
}

void TuneMenu::open_keyboard_menu() {
    QListWidgetItem* current = list_.currentItem();
    if (current == nullptr) {
        // Without a current entry, the empty part's menu opens at the viewport's top-left corner.
        open_menu(-1, list_.viewport()->mapToGlobal(QPoint(0, 0)));
        return;
    }
    // The list gives its first entry the focus frame, unselected, as it takes the focus: the
    // menu is that entry's, and it is selected as a right-click selects its row.
    const int row = list_.row(current);
    list_.setCurrentRow(row);
    list_.scrollToItem(current);
    open_menu(row, list_.viewport()->mapToGlobal(list_.visualItemRect(current).center()));
}
