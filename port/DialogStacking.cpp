/*
 * An application-wide event filter. When a top-level dialog with no parent is about to be shown,
 * it makes the window that is opening it the dialog's transient parent and copies that window's
 * stay-on-top flag. OpeningWindow picks that window in a fixed order of preference.
 */
#include "port/DialogStacking.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace port {

DialogStacking::DialogStacking(QObject* parent) : QObject(parent) {}

QWindow* DialogStacking::OpeningWindow(const QWindow* except)
{
    // A candidate counts only if it exists, is not the dialog's own window, and is visible.
    auto usable = [except](QWindow* w) { return w && w != except && w->isVisible() ? w : nullptr; };
    if (QWindow* w = usable(QGuiApplication::modalWindow()))
        return w;
    if (QWindow* w = usable(QGuiApplication::focusWindow()))
        return w;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (usable(w) && w->flags().testFlag(Qt::WindowStaysOnTopHint))
            return w;
    return nullptr;
}

bool DialogStacking::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    // A dialog with a parent widget already stacks over that parent, so it is left alone, as is
    // any widget that is not a window.
    if (!dialog || !dialog->isWindow() || dialog->parentWidget())
        return false;
    QWindow* window = dialog->windowHandle();
    // A transient parent that is already set is kept, so a choice made elsewhere is never
    // replaced.
    if (!window || window->transientParent())
        return false;
    // Shown, not yet mapped: what is set here reaches the window system with the window itself.
    if (QWindow* opener = OpeningWindow(window)) {
        window->setTransientParent(opener);
        if (opener->flags().testFlag(Qt::WindowStaysOnTopHint))
            window->setFlag(Qt::WindowStaysOnTopHint);
    }
    // Returning false lets the Show event go on to the dialog as usual.
    return false;
}

} // namespace port
