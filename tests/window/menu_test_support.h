// Context menus of the window's list as a user opens them: a right-click on a row or on the
// empty part, or the menu key, and an entry chosen in the menu that opens.
#pragma once

#include <QApplication>
#include <QListWidget>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace velmora::testing {

// What the menu that opened showed: its entries' texts in order ("" for a separator), and
// whether the entry asked for was there and chosen.
struct MenuSeen {
    QStringList texts;
    bool chosen = false;
};

// Opens the menu of `row` of `list` (-1: the list's empty part) as a right-click does and chooses
// the entry `entry` in it with the keyboard, or closes it when `entry` is empty or not there.
MenuSeen choose_in_row_menu(QListWidget& list, int row, const QString& entry);

// As choose_in_row_menu, but opened from the keyboard (the menu key) on the selected entry.
MenuSeen choose_in_keyboard_menu(QListWidget& list, const QString& entry);

// What choosing an entry that opens a dialog showed: the menu, and whether the dialog opened.
struct DialogSeen {
    MenuSeen menu;
    bool opened = false;
};

// Chooses `entry` in the menu of `row` as choose_in_row_menu does, and hands the modal `Dialog`
// that it opens to `use` while it is open; a dialog that `use` leaves open is rejected after.
template <class Dialog>
DialogSeen choose_and_use_dialog(QListWidget& list, int row, const QString& entry,
                                 const std::function<void(Dialog&)>& use) {
    DialogSeen seen;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        look.stop();
        seen.opened = true;
        use(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    look.start();
    seen.menu = choose_in_row_menu(list, row, entry);
    return seen;
}

}  // namespace velmora::testing
