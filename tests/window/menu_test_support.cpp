/*
 * Drives a list's context menu the way a user does. A context-menu event is sent to the widget: at
 * a row's centre, at the empty bottom of the list, or from the keyboard. A timer polls for the
 * popup that opens, records its entries, and then either picks the asked entry with Return or
 * closes the menu with Escape. The timer must start before sendEvent, because the menu's own event
 * loop keeps sendEvent from returning until the menu closes.
 */
#include "menu_test_support.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace velmora::testing {
namespace {

// Sends `request` to `target`; the menu it opens runs its own event loop, in which a timer
// reads it and chooses `entry`.
MenuSeen choose_in_menu(QWidget& target, QContextMenuEvent& request, const QString& entry) {
    MenuSeen seen;
    QTimer timer;
    timer.setInterval(20);
    // Polls every 20 ms until a visible popup is active. It stops on the first one it finds, so a
    // later tick never reads a second menu.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) {
            return;
        }
        timer.stop();
        for (QAction* action : menu->actions()) {
            seen.texts.append(action->isSeparator() ? QString() : action->text());
            if (!entry.isEmpty() && action->text() == entry) {
                seen.chosen = true;
                menu->setActiveAction(action);
            }
        }
        QTest::keyClick(menu, seen.chosen ? Qt::Key_Return : Qt::Key_Escape);
    });
    timer.start();
    QApplication::sendEvent(&target, &request);
    return seen;
}

}  // namespace

MenuSeen choose_in_row_menu(QListWidget& list, int row, const QString& entry) {
    // Row -1 aims 5 px above the bottom of the viewport, in the empty part below the rows.
    QPoint at = row >= 0 ? list.visualItemRect(list.item(row)).center()
                         : QPoint(list.viewport()->width() / 2, list.viewport()->height() - 5);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
    return choose_in_menu(*list.viewport(), request, entry);
}

MenuSeen choose_in_keyboard_menu(QListWidget& list, const QString& entry) {
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), list.mapToGlobal({}));
    return choose_in_menu(list, request, entry);
}

}  // namespace velmora::testing
