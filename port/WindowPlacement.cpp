#include "port/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace port {

QPoint placeWindow(const QRect& desktop, const QSize& window, int currentTop)
{
    if (desktop.width() > 2 * desktop.height()) {
        const int half = desktop.width() / 2;
        return {desktop.x() + half + (half - window.width()) / 2, currentTop};
    }
    return {desktop.x() + (desktop.width() - window.width()) / 2, desktop.y() + (desktop.height() - window.height()) / 2};
}

void placeOnDesktop(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.move(placeWindow(screen->virtualGeometry(), window.size(), window.y()));
}

} // namespace port
