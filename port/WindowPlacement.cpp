#include "port/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace port {

QPoint placeWindow(const QRect& desktop, const QSize& window, int currentTop)
{
    if (desktop.width() > 2 * desktop.height()) {
        const int half = desktop.width() / 2;
        return {desktop.x() + half + (half - window.width()) / 2, currentTop};
    }
    return {desktop.x() + (desktop.width() - window.width()) / 2, desktop.y() + (desktop.height() - window.height()) / 2};
}

QRect fitWindow(const QRect& screen, const QSize& minimum, const QSize& maximum)
{
    const int w = std::clamp(screen.width(), minimum.width(), std::max(minimum.width(), maximum.width()));
    const int h = std::clamp(screen.height(), minimum.height(), std::max(minimum.height(), maximum.height()));
    return {screen.x() + (screen.width() - w) / 2, screen.y() + (screen.height() - h) / 2, w, h};
}

void fitToScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.setGeometry(fitWindow(screen->availableGeometry(), window.minimumSize(), window.maximumSize()));
}

void placeOnDesktop(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window.move(placeWindow(screen->virtualGeometry(), window.size(), window.y()));
}

QPoint centreOver(const QRect& over, const QSize& window)
{
    return {over.x() + (over.width() - window.width()) / 2, over.y() + (over.height() - window.height()) / 2};
}

void placeOver(QWidget& window, const QWidget* over)
{
    if (!over) {
        placeOnDesktop(window);
        return;
    }
    window.move(centreOver(over->window()->geometry(), window.size()));
}

} // namespace port
