/*
 * Builds and drives the small card-access progress window behind the CardAccessWindow interface.
 * The constructor lays out a raised frame holding an operation label and a progress bar, and wires
 * two factory-made timers to Timer1Timer and Timer2Timer. Callers set the text and the position,
 * show the window centred on the primary screen, and switch either timer on or off. Closing,
 * hiding and destruction all run StopTimers, so no tick reaches a window that is gone.
 */
#include "card/forms/TSCAccessForm.h"

#include "services/forms/ShellFonts.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

TSCAccessForm::TSCAccessForm(port::TimerFactory& timers)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_timer1(timers.create()),
      m_timer2(timers.create())
{
    setObjectName(QString::fromLatin1(kWindowName));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kClientWidth, kClientHeight);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel->setLineWidth(2);
    m_panel->setGeometry(0, 0, kClientWidth, kClientHeight);

    m_operationLabel = new QLabel(m_panel);
    m_operationLabel->setObjectName(QStringLiteral("OperationLabel"));
    m_operationLabel->setGeometry(8, 8, 337, 29);
    m_operationLabel->setAlignment(Qt::AlignCenter);
    m_operationLabel->setFont(ShellFont(24, true));

    m_progressBar = new QProgressBar(m_panel);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setGeometry(5, 48, 344, 33);
    m_progressBar->setRange(0, kProgressMax);
    // The bar starts full at kProgressMax and shows complete until a caller sets a lower position.
    m_progressBar->setValue(kProgressMax);
    m_progressBar->setTextVisible(false);

    m_timer1->setInterval(kCloseTimerMs);
    m_timer1->setSingleShot(false);
    m_timer1->setCallback([this] { Timer1Timer(); });
    m_timer2->setInterval(kProgressTimerMs);
    m_timer2->setSingleShot(false);
    m_timer2->setCallback([this] { Timer2Timer(); });
    // ShowWindow centres again, so a later change of the primary screen's geometry is picked up
    // when the window is shown.
    centre();
}

TSCAccessForm::~TSCAccessForm()
{
    StopTimers();
}

void TSCAccessForm::centre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window keeps whatever position it already has.
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // For a 1280 by 1024 screen at the origin this gives x = (1280 - 355) / 2 = 462 and y = (1024
    // - 89) / 2 = 467, both by integer division.
    move(area.x() + (area.width() - kClientWidth) / 2, area.y() + (area.height() - kClientHeight) / 2);
}

void TSCAccessForm::SetOperationText(const QString& text)
{
    m_operationLabel->setText(text);
}

void TSCAccessForm::SetProgress(int position)
{
    // Out-of-range values are pinned to the ends: -5 becomes 0 and 150 becomes kProgressMax.
    m_progressBar->setValue(std::clamp(position, 0, int(kProgressMax)));
}

int TSCAccessForm::Progress() const
{
    return m_progressBar->value();
}

void TSCAccessForm::Repaint()
{
    // Paints at once only while visible, so a hidden window is not painted.
    if (isVisible())
        repaint();
}

void TSCAccessForm::ShowWindow()
{
    centre();
    show();
    raise();
}

void TSCAccessForm::CloseWindow()
{
    // A hidden window gets no close event: its timers are stopped here in every case.
    StopTimers();
    close();
}

void TSCAccessForm::StopTimers()
{
    m_timer1->stop();
    m_timer2->stop();
}

void TSCAccessForm::SetCloseTimer(bool on)
{
    if (on)
        m_timer1->start();
    else
        m_timer1->stop();
}

void TSCAccessForm::SetProgressTimer(bool on)
{
    if (on)
        m_timer2->start();
    else
        m_timer2->stop();
}

void TSCAccessForm::Timer1Timer()
{
    // The close timer repeats, but its first tick closes the window and CloseWindow stops both
    // timers, so it acts once per start.
    CloseWindow();
}

void TSCAccessForm::Timer2Timer()
{
    // With a step of 2 and a maximum of 100, 97 becomes 99 and then 100 instead of 101. After that
    // the bar stays full while the timer keeps ticking.
    SetProgress(std::min(Progress() + kProgressStep, int(kProgressMax)));
}

void TSCAccessForm::closeEvent(QCloseEvent* event)
{
    StopTimers();
    QWidget::closeEvent(event);
}

void TSCAccessForm::hideEvent(QHideEvent* event)
{
    // Also catches hides that do not pass through close, such as hide() called directly.
    StopTimers();
    QWidget::hideEvent(event);
}
