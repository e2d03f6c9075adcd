#include "status_line.h"

#include <QFontMetrics>
#include <algorithm>

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent), text_(text) {}

void StatusLine::show_text(const QString& text, const QString& name) {
    text_ = text;
    name_ = name;
    fit();
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

int StatusLine::visible_width() const {
    if (parentWidget() == nullptr) {
        return width();
    }
    // The layout keeps the label's minimum width, wider than the window leaves it at the
    // right margin: the margin on the left is as wide.
    return std::min(width(), parentWidget()->width() - 2 * geometry().x());
}

void StatusLine::fit() {
    const QFontMetrics metrics = fontMetrics();
    const int width = visible_width();
    // A wrapped text breaks within what is seen of the label.
    setContentsMargins(0, 0, std::max(this->width() - width, 0), 0);
    const int at = name_.isEmpty() ? -1 : text_.lastIndexOf(name_);
    if (metrics.horizontalAdvance(text_) <= width || at < 0) {
        setWordWrap(false);
        setText(text_);
        setToolTip(QString());
        return;
    }
    const QString before = text_.left(at);
    const QString after = text_.mid(at + name_.size());
    const int rest = metrics.horizontalAdvance(before) + metrics.horizontalAdvance(after);
    // What does not fit on one line with the name at its shortest (a long error) goes on to a
    // second line, so that its end is seen.
    const bool wrapped = rest + metrics.horizontalAdvance(QStringLiteral("…")) > width;
    const int room = (wrapped ? 2 * width : width) - rest;
    QString shortened = metrics.elidedText(name_, Qt::ElideMiddle, std::max(room, 0));
    setWordWrap(wrapped);
    setText(before + (shortened.isEmpty() ? QStringLiteral("…") : shortened) + after);
    setToolTip(text_);
}
