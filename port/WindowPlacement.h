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

// A window that fills the screen within its size limits (the program's stand-in for "maximised", which
// without a window manager does nothing): the screen's size held between minimum and maximum, centred on
// the screen. On a screen smaller than the minimum the window overhangs it evenly on both sides.
QRect fitWindow(const QRect& screen, const QSize& minimum, const QSize& maximum);

// Gives the window that geometry on the primary screen, within its own minimum and maximum sizes.
void fitToScreen(QWidget& window);

// Moves the window by that rule on the screen's virtual desktop (nothing without a screen).
void placeOnDesktop(QWidget& window);

// The top-left corner of a window of `window` size centred on `over`.
QPoint centreOver(const QRect& over, const QSize& window);

// Centres the window on `over` (a window the program has laid out, in global coordinates); without one, the
// desktop rule above.
void placeOver(QWidget& window, const QWidget* over);

} // namespace port
