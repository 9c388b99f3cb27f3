#pragma once
// The main window: borderless, always on top, maximised, black; it hosts the splash and menu panels,
// owns the application controller and receives the card reports (WM_CARD_STATUS) as direct calls.
#include "card/CardStatusWindow.h"
#include "app/CMainCtrl.h"
#include "app/ShellViews.h"

#include <QWidget>

#include <functional>
#include <memory>

class TMainForm final : public QWidget, public ShellWindow, public CardStatusWindow {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "MainForm";
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 1024;
    static constexpr int kMinWidth = 1264;
    static constexpr int kMaxWidth = 1366;
    static constexpr int kMinHeight = 768;
    static constexpr int kMaxHeight = 1024;
    static constexpr int kClosePauseMs = 100;

    // Creates the controller (settings read, language loaded; a TextCtrlError leaves the constructor).
    explicit TMainForm(QWidget* owner = nullptr, ShellEnvironment environment = {});
    ~TMainForm() override;

    // The program's main window while it exists (the card observers reach it through this).
    static TMainForm* Instance();

    void FormShow();
    void FormClose();
    // WM_CARD_STATUS: to the controller unless the window is closing.
    void OnCardStatusMessage(int error, int state) override;

    // ShellWindow
    std::unique_ptr<SplashView> CreateSplash(SplashHost& host) override;
    std::unique_ptr<MenuView> CreateMenu(MenuHost& host) override;
    void AttachCardObservers() override;
    std::unique_ptr<SettingsView> CreateSettings(CQelBSettingsCtrl& settingsCtrl, BeepThread* soundThread) override;
    std::optional<QString> AskPassword() override;
    void ShowErrorWindow(const QString& text) override;
    void QuitApplication() override;

    CMainCtrl* Controller() const { return m_controller.get(); }
    // What the settings window's zero button starts (the zero measurement, with the settings window as its
    // owner); empty: the zero measurement on the process-wide platform.
    void SetZeroMeasurement(std::function<void(QWidget* owner)> launcher) { m_zeroMeasurement = std::move(launcher); }
    bool IsClosing() const { return m_closing; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FitPanel(QWidget* panel);

    std::unique_ptr<CMainCtrl> m_controller;
    std::function<void(QWidget* owner)> m_zeroMeasurement;
    bool m_closing = false;
    bool m_shownOnce = false;
    port::Clock* m_clock;
};
