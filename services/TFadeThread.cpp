/*
 * Runs fades as a pure step function plus a timer-driven fader. FadeStep works out the next
 * overlay and window alpha from the current FadeState. TFadeThread calls it every kStepMs from a
 * repeating timer on the main thread, then makes the widgets match the new state: it creates, sets
 * or deletes the FadeOverlay and sets the window's opacity. StartFadeIn or StartFadeOut begins a
 * fade, and it ends when the state reports done, which stops the timer.
 */
#include "services/TFadeThread.h"

#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace {

// The dimming layer: a child widget that paints black at its alpha over the widget it belongs to.
// At alpha 0 it hides, so an invisible layer never swallows a touch.
class FadeOverlay final : public QWidget {
public:
    // Watching the parent keeps the layer the parent's size through resizes; without a system
    // background, only the translucent fill is painted.
    explicit FadeOverlay(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("FadeOverlay"));
        setAttribute(Qt::WA_NoSystemBackground);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    int alpha() const { return m_alpha; }
    // Geometry is synced again on every call, and raising keeps a visible layer above siblings
    // created after it.
    void setAlpha(int alpha)
    {
        m_alpha = std::clamp(alpha, 0, 255);
        setGeometry(parentWidget()->rect());
        setVisible(m_alpha > 0);
        if (m_alpha > 0)
            raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, m_alpha));
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

private:
    int m_alpha = 0;
};

constexpr int kStep = TFadeThread::kAlphaStep;

} // namespace

// Each direction runs to a bound in steps of 6. A fade-out overlay climbs 0, 6, …, 252, is then
// set to 255 and freed. A fade-in overlay falls from 255 to 3, then to 0, and is kept but hidden.
// Any other mode is done at once.
FadeState FadeStep(int mode, bool fadeIn, FadeState s)
{
    switch (mode) {
    case TFadeThread::ScreenOverlay:
        if (!fadeIn) {
            if (!s.hasOverlay) {
                s.hasOverlay = true;
                s.overlayAlpha = 0;
            }
            if (s.overlayAlpha < 250) {
                s.overlayAlpha += kStep;
            } else {
                s.overlayAlpha = 255;
                s.done = true;
                s.hasOverlay = false;
            }
        } else {
            if (!s.hasOverlay) {
                s.hasOverlay = true;
                s.overlayAlpha = 255;
            }
            if (s.overlayAlpha > kStep) {
                s.overlayAlpha -= kStep;
            } else {
                s.overlayAlpha = 0;
                s.done = true;
            }
        }
        break;
    case TFadeThread::Window:
        if (fadeIn) {
            if (s.targetAlpha < 250) {
                s.targetAlpha += kStep;
            } else {
                s.done = true;
                s.targetAlpha = 255;
                s.targetBlend = false;
            }
        } else {
            if (s.targetAlpha > kStep) {
                s.targetAlpha -= kStep;
            } else {
                s.done = true;
                s.targetAlpha = 0;
            }
        }
        break;
    case TFadeThread::DimmedScreen:
        if (fadeIn) {
            if (!s.hasOverlay) {
                s.hasOverlay = true;
                s.overlayAlpha = 0;
            }
            // The dim stays near kDimAlpha while the window keeps fading; only the window's alpha
            // decides when the step is done.
            if (s.overlayAlpha < TFadeThread::kDimAlpha)
                s.overlayAlpha += kStep;
            else
                s.overlayAlpha = TFadeThread::kDimAlpha;
            if (s.targetAlpha < 250) {
                s.targetAlpha += kStep;
            } else {
                s.done = true;
                s.targetAlpha = 255;
                s.targetBlend = false;
            }
        } else {
            if (s.overlayAlpha > kStep)
                s.overlayAlpha -= kStep;
            else
                s.overlayAlpha = 0;
            if (s.targetAlpha > kStep) {
                s.targetAlpha -= kStep;
            } else {
                s.done = true;
                s.targetAlpha = 0;
                s.hasOverlay = false;
            }
        }
        break;
    default:
        s.done = true; // no such fade
        break;
    }
    return s;
}

TFadeThread::TFadeThread(int mode, QWidget* target, int graphicsLevel, port::TimerFactory& timers,
                         QWidget* screen)
    : m_mode(mode), m_target(target), m_screen(screen), m_level(graphicsLevel), m_timer(timers.create())
{
    m_timer->setInterval(kStepMs);
    m_timer->setSingleShot(false);
    m_timer->setCallback([this] { step(); });
    // Without this the window would show fully opaque before its first fade-in step.
    if (m_level > 0 && (m_mode == Window || m_mode == DimmedScreen)) {
        // the window starts invisible and fades in
        m_state.targetBlend = true;
        m_state.targetAlpha = 0;
        applyTarget();
    }
}

// Stopping first keeps the callback, which captures this, from running during destruction; the
// QPointer is already null if the overlay's owner freed it.
TFadeThread::~TFadeThread()
{
    m_timer->stop();
    delete m_overlay.data();
}

void TFadeThread::StartFadeIn() { start(true); }
void TFadeThread::StartFadeOut() { start(false); }

void TFadeThread::FadeOutAndWait()
{
    StartFadeOut();
    // The timer fires only through the event loop, so the wait has to process events itself, or
    // IsDone would never change.
    while (!IsDone()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
}

QWidget* TFadeThread::Overlay() const { return m_overlay.data(); }

void TFadeThread::start(bool fadeIn)
{
    // At level 0, or without a target, done keeps its initial true, so IsDone answers true at once
    // and FadeOutAndWait does not wait.
    if (m_level <= 0 || !m_target)
        return;
    m_state.targetBlend = true;
    applyTarget();
    m_fadeIn = fadeIn;
    m_state.done = false;
    if (!m_timer->isActive())
        m_timer->start();
}

void TFadeThread::step()
{
    const FadeState before = m_state;
    // QPointer turns null when the overlay's owner is destroyed; clearing hasOverlay lets FadeStep
    // begin a fresh layer at its initial alpha.
    if (m_state.hasOverlay && !m_overlay)
        m_state.hasOverlay = false; // the window it covered is gone: start a new one
    m_state = FadeStep(m_mode, m_fadeIn, m_state);

    if (m_state.hasOverlay && !m_overlay) {
        // In DimmedScreen the dim covers the screen window and the target is raised above it;
        // without a screen no overlay is made, so only the window fades.
        QWidget* owner = m_mode == DimmedScreen ? m_screen.data() : m_target;
        if (owner)
            m_overlay = new FadeOverlay(owner);
        if (m_mode == DimmedScreen && m_target)
            m_target->raise();
    }
    if (m_overlay) {
        if (m_state.hasOverlay)
            static_cast<FadeOverlay*>(m_overlay.data())->setAlpha(m_state.overlayAlpha);
        else
            delete m_overlay.data();
    }
    if (before.targetAlpha != m_state.targetAlpha || before.targetBlend != m_state.targetBlend)
        applyTarget();
    if (m_state.done)
        m_timer->stop();
}

void TFadeThread::applyTarget()
{
    if (!m_target)
        return;
    // Opacity is set on the target's top-level window, not on the target itself.
    QWidget* window = m_target->window();
    window->setWindowOpacity(m_state.targetBlend ? m_state.targetAlpha / 255.0 : 1.0);
}
