// The window's status line: a text that does not fit is shortened with "…" in the middle of
// the tune's name that it holds, so that what follows the name (a time, an error's end) stays.
#pragma once

#include <QLabel>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

class StatusLine : public QLabel {
    Q_OBJECT

public:
    explicit StatusLine(const QString& text, QWidget* parent = nullptr);

    // Shows `text`, with `name` (a part of it) shortened in its middle while the whole does
    // not fit; the full text is the tooltip then.
    void show_text(const QString& text, const QString& name = QString());

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The width in which the text is seen: the label may be wider than the window leaves it.
    int visible_width() const;
    // Shows text_ as it fits into the visible width.
    void fit();

    QString text_;
    QString name_;
};
