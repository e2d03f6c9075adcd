/*
 * Records a key press as chord text such as "ctrl+shift+f5". The field is read-only, and
 * keyPressEvent swallows every key except plain Tab and Shift+Tab. Letters, digits and F1 to F12,
 * with their modifiers, become text that the field shows and emits as chordRecorded.
 */
#include "chord_field.h"

ChordField::ChordField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("在此按下热键"));
}

QString ChordField::chord_text_of(int key, Qt::KeyboardModifiers modifiers) {
    QString name;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        name = QChar(QLatin1Char(static_cast<char>('a' + (key - Qt::Key_A))));
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        name = QChar(QLatin1Char(static_cast<char>('0' + (key - Qt::Key_0))));
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        name = QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1);
    } else {
        // Any other key, including a modifier pressed alone, gives an empty text.
        return {};
    }
    // Modifiers come in the fixed order ctrl, shift, alt, win, whatever order they were pressed
    // in.
    QString text;
    // Qt names the Ctrl key ControlModifier everywhere but on macOS, where it is MetaModifier.
    if (modifiers & Qt::ControlModifier) {
        text += QStringLiteral("ctrl+");
    }
    if (modifiers & Qt::ShiftModifier) {
        text += QStringLiteral("shift+");
    }
    if (modifiers & Qt::AltModifier) {
        text += QStringLiteral("alt+");
    }
    if (modifiers & Qt::MetaModifier) {
        text += QStringLiteral("win+");
    }
    return text + name;
}

void ChordField::keyPressEvent(QKeyEvent* event) {
    // Tab and Shift+Tab still move the focus, as in any other field.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // The keypad modifier is dropped, so keypad digits give the same text as the top row; an empty
    // result leaves the field unchanged and emits nothing.
    const QString text = chord_text_of(event->key(), event->modifiers() & ~Qt::KeypadModifier);
    if (text.isEmpty()) {
        return;
    }
    setText(text);
    emit chordRecorded(text);
}
