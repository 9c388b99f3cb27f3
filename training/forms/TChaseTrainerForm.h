#pragma once
// The game window of the Chase game: the common game window with the course chart in its playing
// area, the hit percentage under the balance cross, and the help and settings pictures wired to the
// Chase controller. The chart model belongs to the controller; the window shows it.
#include "training/ChaseViews.h"
#include "training/forms/TBaseTrainerForm.h"

class ChaseChart;
class CQelBChaseTrainerCtrl;

namespace port {
class ChartView;
}

class TChaseTrainerForm : public TBaseTrainerForm, public ChaseGameView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "ChaseTrainerForm";

    TChaseTrainerForm(QWidget* owner, CQelBChaseTrainerCtrl* controller, ChaseChart& chart, int measurementSeconds);
    ~TChaseTrainerForm() override;

    void Translate() override;

    // ChaseGameView.
    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { TBaseTrainerForm::SetTitle(title); }
    void ShowPercent(const QString& text) override;
    void ShowClock(const QString& text, const QColor& colour) override;
    void SetStartEnabled(bool enabled) override;
    void StopCountdown() override { StopCountdownTimer(); }
    void HideSettingsPicture() override;

    // Handlers.
    void HelpBitBtnClick();
    void SettingsImageClick();
    // Platform outline and sensor circles, then the default chart range (when the window shows).
    void DrawSensors();

    // Controls, for tests and screenshots.
    port::ChartView* PosturogramChart() const { return m_chart; }
    QLabel* PercentPanel() const { return m_percentPanel; }
    QLabel* ResultLabel() const { return m_resultLabel; }
    QLabel* TimePanel() const { return m_timePanel; }
    QLabel* Header() const { return m_headerPanel; }
    TouchImage* SettingsImage() const { return m_settingsImage; }
    QLabel* SettingsLabel() const { return m_settingsLabel; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* HelpImage() const { return m_helpImage; }

protected:
    void DrawOnShow() override { DrawSensors(); }
    void resizeEvent(QResizeEvent* event) override;

private:
    void Relayout();

    CQelBChaseTrainerCtrl* m_chaseController;
    port::ChartView* m_chart = nullptr;
    QWidget* m_panel2 = nullptr;
    QLabel* m_percentPanel = nullptr;
    QLabel* m_resultLabel = nullptr;
};
