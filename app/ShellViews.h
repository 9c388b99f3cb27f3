#pragma once
// What the application controller and the shell's windows know of each other. The windows (app/forms/)
// implement the views; the controller implements the hosts. No widgets here.
#include "services/SettingsViews.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The splash screen as the controller drives it.
class SplashView {
public:
    virtual ~SplashView() = default;
    // One progress step (1 database, 2 platform, 3 card reader); later steps do nothing.
    virtual void ShowProgress(bool ok) = 0;
    virtual bool IsReady() const = 0;
    // Captions again from the language file (drops the progress suffixes).
    virtual void Translate() = 0;
};

// The main menu as the controller drives it.
class MenuView {
public:
    virtual ~MenuView() = default;
    virtual void SetCardLogText(const QString& text) = 0;
};

// What the splash screen asks of the controller.
class SplashHost {
public:
    virtual ~SplashHost() = default;
    // The start-up work (once, from the splash's load timer); true when a data manager was created.
    virtual bool Initialize() = 0;
    // 0 the splash, 1 the main menu.
    virtual void ShowPanel(int panel) = 0;
    virtual void ShowSettings() = 0;
    // The click sound (5), when the sound thread exists.
    virtual void PlayClick() = 0;
};

// What the main menu asks of the controller.
class MenuHost {
public:
    virtual ~MenuHost() = default;
    virtual void StartMaze(bool fromCard) = 0;
    virtual void StartChase(bool fromCard) = 0;
    virtual void StartStatic(bool fromCard) = 0;
    virtual void StartTennis(bool fromCard) = 0;
    virtual void StartStepper(bool fromCard) = 0;
    virtual void StartWeight(bool fromCard) = 0;
    virtual void Quit() = 0;
    virtual void PlayClick() = 0;
};

class BeepThread;
class CQelBSettingsCtrl;

// The main window as the controller needs it.
class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    // The splash and the menu panels, parented to the main window, filling it, visible.
    virtual std::unique_ptr<SplashView> CreateSplash(SplashHost& host) = 0;
    virtual std::unique_ptr<MenuView> CreateMenu(MenuHost& host) = 0;
    // Attaches the three card observers and starts the card thread.
    virtual void AttachCardObservers() = 0;
    // The settings window over its controller (not shown yet); null where there is none.
    virtual std::unique_ptr<SettingsView> CreateSettings(CQelBSettingsCtrl& settingsCtrl, BeepThread* soundThread)
    {
        (void)settingsCtrl, (void)soundThread;
        return nullptr;
    }
    // The database password prompt; empty when it was not confirmed.
    virtual std::optional<QString> AskPassword() = 0;
    // The program's error window, modal, with its close picture.
    virtual void ShowErrorWindow(const QString& text) = 0;
    // Ends the message loop (the program ends with status 0).
    virtual void QuitApplication() = 0;
};
