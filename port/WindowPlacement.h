#pragma once
// Where the program's dialog windows go: on a virtual desktop wider than twice its height (two
// screens side by side) a window is centred horizontally in the right half and keeps its top;
// otherwise it is centred on the desktop.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace port {

QPoint placeWindow(const QRect& desktop, const QSize& window, int currentTop);

// Moves the window by that rule on the screen's virtual desktop (nothing without a screen).
void placeOnDesktop(QWidget& window);

} // namespace port
