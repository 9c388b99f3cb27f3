#pragma once
// The game window of the Maze game: the common game window with the maze picture in its playing area
// and the help and settings pictures wired to the Maze controller. The controller owns and draws the
// picture; the window shows it and repaints only the areas the controller names.
#include "training/MazeViews.h"
#include "training/forms/TBaseTrainerForm.h"

class CQelBMazeTrainerCtrl;

// The maze picture control: shows the controller's frame picture, scaled to fit and centred.
class MazeImage : public QWidget {
    Q_OBJECT
public:
    explicit MazeImage(QWidget* parent);
    void setPicture(const QImage* picture);
    const QImage* picture() const { return m_picture; }
    // Repaints the widget area that shows this area of the picture.
    void updateArea(const QRect& area);
    // Where the picture is drawn in the widget.
    QRect target() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* m_picture = nullptr;
};

class TMazeTrainerForm : public TBaseTrainerForm, public MazeGameView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "MazeTrainerForm";
    static constexpr int kMazeLeftWidth = 80;
    // The right panel is 2 pixels wider than the other games'.
    static constexpr int kMazeRightWidth = kRightWidth + 2;

    TMazeTrainerForm(QWidget* owner, CQelBMazeTrainerCtrl* controller, int measurementSeconds);
    ~TMazeTrainerForm() override;

    // MazeGameView.
    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { TBaseTrainerForm::SetTitle(title); }
    void ShowMazePicture(const QImage* picture) override;
    void UpdateMazeArea(const QRect& area) override;
    void ShowClock(const QString& text) override;
    QString ClockText() const override;
    void SetStartEnabled(bool enabled) override;
    void SetSettingsEnabled(bool enabled) override;
    void StopCountdown() override { StopCountdownTimer(); }
    void HideSettingsPicture() override;

    // Handlers.
    void HelpBitBtnClick();
    void SettingsImageClick();

    // Controls, for tests and screenshots.
    MazeImage* Maze() const { return m_mazeImage; }
    QLabel* TimePanel() const { return m_timePanel; }
    QLabel* Header() const { return m_headerPanel; }
    TouchImage* SettingsImage() const { return m_settingsImage; }
    QLabel* SettingsLabel() const { return m_settingsLabel; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* HelpImage() const { return m_helpImage; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();

    CQelBMazeTrainerCtrl* m_mazeController;
    MazeImage* m_mazeImage = nullptr;
};
