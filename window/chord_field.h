// A field that records a pressed key chord and shows it as a settings file writes it
// ("ctrl+shift+p").
#pragma once

#include <QKeyEvent>
#include <QLineEdit>
#include <QString>

class ChordField : public QLineEdit {
    Q_OBJECT

public:
    explicit ChordField(QWidget* parent = nullptr);

    // The chord of a key press as a settings file writes it: the modifiers held, then a
    // letter, a digit or f1..f12; empty for any other key, or for a modifier alone.
    static QString chord_text_of(int key, Qt::KeyboardModifiers modifiers);

signals:
    // A chord was pressed in the field; its text is the field's text now.
    void chordRecorded(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
