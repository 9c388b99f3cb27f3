#pragma once
// The game window of the Stepper game: the common game window with a picture of the platform seen from
// above, the star on the target corner, the marker that follows the centre of pressure, and the points
// under the balance cross. Each game step moves the marker and, when it changes, the star or the points:
// only those controls repaint, never the whole window.
#include "training/StepperViews.h"
#include "training/forms/TBaseTrainerForm.h"

class CQelBStepperTrainerCtrl;

class TStepperTrainerForm : public TBaseTrainerForm, public StepperGameView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "StepperTrainerForm";

    TStepperTrainerForm(QWidget* owner, CQelBStepperTrainerCtrl* controller, int measurementSeconds);
    ~TStepperTrainerForm() override;

    void Translate() override;

    // StepperGameView.
    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { TBaseTrainerForm::SetTitle(title); }
    void ShowPoints(const QString& text) override;
    void ShowClock(const QString& text) override;
    void ShowStar(const QPoint& topLeft) override;
    void HideStar() override;
    void ShowMarker(const QPoint& topLeft) override;
    void EnableStartAndSettings() override;
    void StopCountdown() override { StopCountdownTimer(); }

    // Handlers.
    void HelpBitBtnClick();

    // Controls, for tests and screenshots.
    QLabel* PlatformImage() const { return m_platformImage; }
    QLabel* StarImage() const { return m_starImage; }
    QLabel* CopImage() const { return m_copImage; }
    QLabel* PointsPanel() const { return m_pointsPanel; }
    QLabel* PointsLabel() const { return m_pointsLabel; }
    QLabel* FrontLabel() const { return m_frontLabel; }
    QLabel* BackLabel() const { return m_backLabel; }
    QLabel* TimePanel() const { return m_timePanel; }
    QLabel* Header() const { return m_headerPanel; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* SettingsImage() const { return m_settingsImage; }
    QLabel* SettingsLabel() const { return m_settingsLabel; }
    TouchImage* HelpImage() const { return m_helpImage; }

protected:
    bool FadesIn() const override { return false; }

private:
    QLabel* m_platformImage = nullptr;
    QLabel* m_starImage = nullptr;
    QLabel* m_copImage = nullptr;
    QLabel* m_frontLabel = nullptr;
    QLabel* m_backLabel = nullptr;
    QLabel* m_pointsLabel = nullptr;
    QWidget* m_panel2 = nullptr;
    QLabel* m_pointsPanel = nullptr;
};
