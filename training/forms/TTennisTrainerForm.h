#pragma once
// The game window of the Tennis game: the common game window with the playing area's picture between
// its panels, the score under the balance cross, the lives in the time panel while a game runs, and
// the help and settings pictures wired to the Tennis controller. The picture belongs to the
// controller's court; the window repaints only the rectangles the controller hands it.
#include "training/TennisViews.h"
#include "training/forms/TBaseTrainerForm.h"

class CQelBTennisTrainerCtrl;
class TennisCourt;

class TTennisTrainerForm : public TBaseTrainerForm, public TennisGameView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "TennisTrainerForm";

    TTennisTrainerForm(QWidget* owner, CQelBTennisTrainerCtrl* controller, const TennisCourt& court,
                       int measurementSeconds);
    ~TTennisTrainerForm() override;

    void Translate() override;

    // TennisGameView.
    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { TBaseTrainerForm::SetTitle(title); }
    void ShowScore(const QString& text) override;
    void ShowLives(const QString& caption, const QString& lives) override;
    void RepaintArea(const std::vector<QRect>& rects) override;
    void StopCountdown() override { StopCountdownTimer(); }
    void HideSettingsPicture() override;

    // Handlers.
    void SettingsImageClick();
    void HelpImageClick();

    // Controls, for tests and screenshots.
    QWidget* BackImage() const { return m_backImage; }
    QLabel* ScorePanel() const { return m_scorePanel; }
    QLabel* ScoreLabel() const { return m_scoreLabel; }
    QLabel* TimeLabel() const { return m_timeLabel; }
    QLabel* TimePanel() const { return m_timePanel; }
    QLabel* Header() const { return m_headerPanel; }
    TouchImage* SettingsImage() const { return m_settingsImage; }
    QLabel* SettingsLabel() const { return m_settingsLabel; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* HelpImage() const { return m_helpImage; }

protected:
    bool FadesIn() const override { return false; }
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();

    CQelBTennisTrainerCtrl* m_tennisController;
    QWidget* m_backImage = nullptr;
    QLabel* m_scoreLabel = nullptr;
    QLabel* m_scorePanel = nullptr;
};
