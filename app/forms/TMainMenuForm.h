#pragma once
// The main menu: six game buttons with their pictures and descriptions, the blinking help lines, the
// version label, the logo chosen in the settings and the hidden exit gesture in the four corners.
#include "port/Timer.h"
#include "app/MainMenuModel.h"
#include "app/ShellViews.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <memory>

class CQelSettings;
class QLabel;
class QToolButton;
class TouchImage;

class TMainMenuForm final : public QWidget, public MenuView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "MainMenuForm";
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 1024;
    static constexpr int kButtonFontPoints = 24; // 32 px at 96 dpi
    static constexpr int kHelpShownMs = 2000;
    static constexpr int kHelpHiddenMs = 1500;

    enum Button { Chase, Maze, Tennis, Static, Stepper, Weight, ButtonCount };

    // logosFolder: the folder of the logo pictures ("Logos" beside the executable by default).
    TMainMenuForm(QWidget* owner, MenuHost& host, CQelSettings& settings, QString logosFolder = {},
                  port::TimerFactory& timers = port::qtTimerFactory());
    ~TMainMenuForm() override;

    void Translate();
    void ShowVersion();
    // MenuView
    void SetCardLogText(const QString& text) override;

    // Handlers.
    void ChaseImageClick();
    void MazeImageClick();
    void TennisButtonClick();
    void StaticImageClick();
    void StepperButtonClick();
    void WeightImageClick();
    void S1ImageClick() { Corner(ExitGesture::Touch::S1); }
    void S2ImageClick() { Corner(ExitGesture::Touch::S2); }
    void S3ImageClick() { Corner(ExitGesture::Touch::S3); }
    void S4ImageClick() { Corner(ExitGesture::Touch::S4); }
    void HelpTimerTimer();

    int ExitState() const { return m_exit.State(); }
    QToolButton* GameButton(Button b) const { return m_buttons[b]; }
    QLabel* InfoLabel(Button b) const { return m_infos[b]; }
    QLabel* VersionLabel() const { return m_versionLabel; }
    QLabel* LogoImage() const { return m_logoImage; }
    QLabel* HelpLabel() const { return m_helpLabel; }
    QLabel* OrLabel() const { return m_orLabel; }
    QLabel* CardLogLabel() const { return m_cardLogLabel; }
    TouchImage* Corner(int index) const { return m_corners[index]; }
    int ButtonFontPoints() const { return m_buttonFontPoints; }
    // The version text shown: "Ver. " and the program's version.
    static QString VersionText();
    // The exit gesture's touch areas S1 to S4 (105 by 105) in the corners of a menu of this size.
    static std::array<QRect, 4> CornerAreas(const QSize& menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Corner(ExitGesture::Touch touch);
    void Game(bool click, void (MenuHost::*start)(bool));
    void LoadLogo(const QString& logosFolder);
    // Places the controls for the menu's present width (the main window's, 1264 to 1366 pixels).
    void PlaceControls();

    MenuHost& m_host;
    CQelSettings& m_settings;
    ExitGesture m_exit;
    QImage m_back;
    QLabel* m_logoImage = nullptr;
    QLabel* m_headLabel = nullptr;
    std::array<QToolButton*, ButtonCount> m_buttons{};
    std::array<QLabel*, ButtonCount> m_infos{};
    QLabel* m_helpLabel = nullptr;
    QLabel* m_orLabel = nullptr;
    QLabel* m_cardLogLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    std::array<TouchImage*, 4> m_corners{};
    int m_buttonFontPoints = kButtonFontPoints;
    std::unique_ptr<port::Timer> m_helpTimer;
};
