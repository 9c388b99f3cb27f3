#pragma once
// Where the program's dialog windows go: on a virtual desktop wider than twice its height (two
// screens side by side) a window is centred horizontally in the right half and keeps its top;
// otherwise it is centred on the desktop.
#include <QPoint>
#include <QRect>
#include <QRegion>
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

// The program's full-screen windows (games, weight, settings) are laid out at most 1280 wide, the main window
// beneath them up to 1366: a black backdrop behind such a window covers the rest of its screen, so that nothing
// of the window beneath shows beside it. The backdrop covers the screen but the window's own rectangle, so
// that a window fading in or out still shows what lies below it.
QRegion backdropRegion(const QRect& screen, const QRect& window);

// Gives the window such a backdrop: a black window, the window's child, shown on the window's screen just
// before the window shows (so it stacks below it), kept to the screen but the window while the window moves
// or changes its size, hidden with it and deleted with it; none while the window fills its screen. A second
// call adds nothing.
void coverScreenBehind(QWidget& window);

// Moves the window by that rule on the screen's virtual desktop (nothing without a screen).
void placeOnDesktop(QWidget& window);

// The top-left corner of a window of `window` size centred on `over`.
QPoint centreOver(const QRect& over, const QSize& window);

// Centres the window on `over` (a window the program has laid out, in global coordinates); without one, the
// desktop rule above.
void placeOver(QWidget& window, const QWidget* over);

} // namespace port
