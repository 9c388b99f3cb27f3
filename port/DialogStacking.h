#pragma once
// Keeps every dialog above the window that opens it. A dialog created without a parent (the game, settings,
// help and result windows are made by their controllers, which know no window) would otherwise be a window
// of its own that a window manager may stack below the always-on-top main window. Installed once on the
// application, this gives such a dialog, as it is shown, the opening window as its transient parent, and
// keeps it on top when that window is.
#include <QObject>

class QWindow;

namespace port {

class DialogStacking final : public QObject {
public:
    explicit DialogStacking(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The window that opens a dialog now: the modal window in front, else the active window, else a shown
    // window that stays on top (the main window); never `except` itself. Null when there is none.
    static QWindow* OpeningWindow(const QWindow* except);
};

} // namespace port
