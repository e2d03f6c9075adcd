// Context menus of the window's list as a user opens them: a right-click on a row or on the
// empty part, or the menu key, and an entry chosen in the menu that opens.
#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>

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

}  // namespace velmora::testing
