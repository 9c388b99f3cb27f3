/*
 * Declares the splash view with its timing constants and its accessors for tests. A host drives it
 * through SplashView, and StartUpResult gives what Initialize returned once the load timer has
 * fired.
 */
#pragma once
// The splash screen: the start-up progress lines (database, platform, card reader), then a blinking
// prompt; a touch on it shows the main menu once the third progress step has arrived.
#include "port/Clock.h"
#include "port/Timer.h"
#include "app/ShellViews.h"

#include <QImage>
#include <QWidget>

#include <memory>

class CQelSettings;
class QLabel;
class QPushButton;

class TSplashForm final : public QWidget, public SplashView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "SplashForm";
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 1024;
    // Wait after the first show before Initialize is called.
    static constexpr int kLoadDelayMs = 1000;
    // How long the prompt stays visible in each blink, and the first phase after step 3.
    static constexpr int kKeyShownMs = 2000;
    // How long the prompt stays hidden in each blink.
    static constexpr int kKeyHiddenMs = 1500;
    // Blocking pause after each progress suffix.
    static constexpr int kProgressPauseMs = 500;

    TSplashForm(QWidget* owner, SplashHost& host, CQelSettings& settings,
                port::TimerFactory& timers = port::qtTimerFactory(), port::Clock& clock = port::systemClock());
    ~TSplashForm() override;

    // SplashView
    void ShowProgress(bool ok) override;
    // True from the third progress step on; until then touches on the background do nothing.
    bool IsReady() const override { return m_ready; }
    void Translate() override;

    // Handlers (also reached by touch and timers).
    void FormShow();
    void LoadTimerTimer();
    void LabelTimerTimer();
    void BackImageClick();
    void SettingsSpeedButtonClick();

    // False until the load timer's tick stores what Initialize returned.
    bool StartUpResult() const { return m_result; }
    int Step() const { return m_step; }
    QLabel* DatabaseLabel() const { return m_databaseLabel; }
    QLabel* PlatformLabel() const { return m_platformLabel; }
    QLabel* SCLabel() const { return m_scLabel; }
    QLabel* KeyLabel() const { return m_keyLabel; }
    QPushButton* SettingsSpeedButton() const { return m_settingsButton; }
    // Give direct access to the timers, so their callbacks can be driven without waiting.
    port::Timer& LoadTimer() { return *m_loadTimer; }
    port::Timer& LabelTimer() { return *m_labelTimer; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString Suffix(bool ok) const;

    SplashHost& m_host;
    CQelSettings& m_settings;
    port::Clock& m_clock;
    bool m_ready = false;
    bool m_result = false;
    // Keeps the load timer from being started again when the screen is shown a second time.
    bool m_shownOnce = false;
    int m_step = 0; // progress steps so far; never reset
    QImage m_back;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_logoImage = nullptr;
    QLabel* m_databaseLabel = nullptr;
    QLabel* m_platformLabel = nullptr;
    QLabel* m_scLabel = nullptr;
    QLabel* m_keyLabel = nullptr;
    QPushButton* m_settingsButton = nullptr;
    std::unique_ptr<port::Timer> m_loadTimer;
    std::unique_ptr<port::Timer> m_labelTimer;
};
