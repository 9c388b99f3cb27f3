#include "port/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace port {

namespace {

// Watches its window (it is the window's child) and keeps the backdrop in step with it.
class ScreenBackdrop final : public QObject {
public:
    static constexpr const char* kName = "ScreenBackdropWatch";

    explicit ScreenBackdrop(QWidget& window)
        : QObject(&window),
          m_window(window),
          // A window of its own, but the window's child: the window system keeps it with the window (a
          // window manager stacks it with it), and it goes when the window goes.
          m_backdrop(new QWidget(&window, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus))
    {
        setObjectName(QString::fromLatin1(kName));
        m_backdrop->setObjectName(QStringLiteral("ScreenBackdrop"));
        // A name of its own: one that looks for the program's windows by their title finds the window, not this.
        m_backdrop->setWindowTitle(QStringLiteral("Backdrop"));
        m_backdrop->setAttribute(Qt::WA_ShowWithoutActivating);
        m_backdrop->setAttribute(Qt::WA_QuitOnClose, false);
        QPalette black = m_backdrop->palette();
        black.setColor(QPalette::Window, Qt::black);
        m_backdrop->setPalette(black);
        m_backdrop->setAutoFillBackground(true);
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // The show event comes before the window is mapped: the backdrop, shown first, stacks below it.
            Update();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_window.isVisible())
                Update();
            break;
        case QEvent::Hide:
            m_backdrop->hide();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // Covers the window's screen but the window; a window that covers its whole screen needs none.
    void Update()
    {
        const QScreen* screen = QGuiApplication::screenAt(m_window.geometry().center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRegion region = screen ? backdropRegion(screen->geometry(), m_window.geometry()) : QRegion();
        if (region.isEmpty()) {
            m_backdrop->hide();
            return;
        }
        const QRect area = screen->geometry();
        m_backdrop->setGeometry(area);
        // Cut out where the window is, wherever the backdrop ends up in the stacking order.
        m_backdrop->setMask(region.translated(-area.topLeft()));
        m_backdrop->show();
    }

    QWidget& m_window;
    QWidget* m_backdrop;
};

} // namespace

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

QRegion backdropRegion(const QRect& screen, const QRect& window)
{
    return QRegion(screen).subtracted(QRegion(window));
}

void coverScreenBehind(QWidget& window)
{
    if (!window.findChild<QObject*>(QString::fromLatin1(ScreenBackdrop::kName), Qt::FindDirectChildrenOnly))
        new ScreenBackdrop(window);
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
