/*
 * Implements the shell window for the controller. The constructor sizes the black frameless window
 * and then creates the CMainCtrl, whose splash and menu panels it later creates and stretches over
 * its whole client area. The first show maximises the window and asks the controller for panel 0,
 * the splash. Card reports reach the window as direct calls through the static Instance pointer
 * and go to the controller until closing begins. Closing sets m_closing, waits kClosePauseMs and
 * destroys the controller; the destructor also drops it if close never ran.
 */
#include "app/forms/TMainForm.h"

#include "card/CardControl.h"
#include "card/forms/CardWindows.h"
#include "port/Clock.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "app/forms/TEnterPasswordForm.h"
#include "services/forms/TErrorFrm.h"
#include "app/forms/TMainMenuForm.h"
#include "app/forms/TSettingsForm.h"
#include "training/forms/TZeroMeasurementForm.h"
#include "app/forms/TSplashForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>

namespace {
// Set once the constructor has built the controller, and cleared only by the destructor of the
// window it points to.
TMainForm* g_mainForm = nullptr;
} // namespace

TMainForm::TMainForm(QWidget* owner, ShellEnvironment environment)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_clock(environment.clock ? environment.clock : &port::systemClock())
{
    setObjectName(QString::fromLatin1(kWindowName));
    setWindowTitle(QStringLiteral("Kelvo"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    setMinimumSize(kMinWidth, kMinHeight);
    setMaximumSize(kMaxWidth, kMaxHeight);
    resize(kDesignWidth, kDesignHeight);
    // Sized and centred by the program itself: a kiosk without a window manager does not maximise.
    port::fitToScreen(*this);
    m_controller = std::make_unique<CMainCtrl>(*this, std::move(environment));
    g_mainForm = this;
}

TMainForm::~TMainForm()
{
    if (g_mainForm == this)
        g_mainForm = nullptr;
    // Set before the controller goes, so that card reports arriving during its destruction are
    // dropped by OnCardStatusMessage.
    m_closing = true;
    m_controller.reset();
}

TMainForm* TMainForm::Instance()
{
    return g_mainForm;
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // showEvent runs on every show; this guard limits FormShow to the first one.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    if (m_controller)
        m_controller->ShowPanel(0);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TMainForm::FormClose()
{
    // Close can arrive more than once, or after destruction has begun; the flag makes the teardown
    // run only once.
    if (m_closing)
        return;
    m_closing = true; // later card reports are dropped
    m_clock->sleepMs(kClosePauseMs);
    m_controller.reset();
}

void TMainForm::OnCardStatusMessage(int error, int state)
{
    if (m_closing || !m_controller)
        return;
    m_controller->OnCardStatus(error, state);
}

void TMainForm::FitPanel(QWidget* panel)
{
    // The panels keep their designed layout, placed at the top left of the client area.
    panel->setGeometry(0, 0, std::max(width(), 1), std::max(height(), 1));
    panel->show();
    panel->raise();
}

std::unique_ptr<SplashView> TMainForm::CreateSplash(SplashHost& host)
{
    // Before the controller exists, the process-wide settings are used instead.
    auto splash = std::make_unique<TSplashForm>(this, host, m_controller ? m_controller->Settings() : CQelSettings::GetInstance());
    FitPanel(splash.get());
    return splash;
}

std::unique_ptr<MenuView> TMainForm::CreateMenu(MenuHost& host)
{
    auto menu = std::make_unique<TMainMenuForm>(this, host, m_controller ? m_controller->Settings() : CQelSettings::GetInstance());
    FitPanel(menu.get());
    return menu;
}

void TMainForm::AttachCardObservers()
{
    CardControl& control = CardControl::GetInstance();
    ::AttachCardObservers(control, []() -> CardStatusWindow* { return TMainForm::Instance(); });
    // Card polling resumes only when the card control reports no error.
    if (control.GetError() == 0)
        control.Resume();
}

std::unique_ptr<SettingsView> TMainForm::CreateSettings(CQelBSettingsCtrl& settingsCtrl, BeepThread* soundThread)
{
    // No owner: a window of its own, kept above the main window as a dialog.
    // Its zero button runs the zero measurement on the process-wide platform unless another was set.
    auto zero = m_zeroMeasurement;
    if (!zero)
        zero = [soundThread](QWidget* owner) { ShowZeroMeasurement(owner, soundThread); };
    return std::make_unique<TSettingsForm>(nullptr, soundThread, settingsCtrl, std::move(zero));
}

std::optional<QString> TMainForm::AskPassword()
{
    TEnterPasswordForm prompt(this);  // parented: it stays above the main window
    // Any result other than 1, such as closing with Escape, returns no password rather than an
    // empty one.
    if (prompt.exec() == 1)
        return prompt.PassEdit()->text();
    return std::nullopt;
}

void TMainForm::ShowErrorWindow(const QString& text)
{
    // Without the global error window, nothing is shown.
    if (!ErrorFrm)
        return;
    ErrorFrm->ShowCloseImage();
    ErrorFrm->SetModal();
    ErrorFrm->Display(text);
}

void TMainForm::QuitApplication()
{
    QCoreApplication::exit(0);
}
