// The window's warnings: a modal box with Qt's own OK button.
#pragma once

#include <QString>

// Shows `text` in a warning box with no parent window; returns once it is closed.
void show_warning(const QString& text);
