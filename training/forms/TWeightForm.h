#pragma once
// The full-screen window of the weight measurement: the BMI chart with the person's point, the live
// weight, the height with its buttons, the legend of the BMI classes, the progress bar and the
// start/stop and close pictures. A thin view of CQelBWeightCtrl.
#include "training/WeightViews.h"

#include <QDialog>

#include <array>
#include <memory>

class BmiChartView;
class FillBar;
class QLabel;
class QPushButton;
class TFadeThread;
class TouchImage;

class TWeightForm : public QDialog, public WeightView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "WeightForm";
    static constexpr int kClientWidth = 1264;
    static constexpr int kClientHeight = 988;
    static constexpr int kHeaderHeight = 83;
    static constexpr int kLeftWidth = 65;
    static constexpr int kRightWidth = 296;
    static constexpr int kBottomHeight = 248;
    static constexpr int kHeightPanelWidth = 153;  // centimetres
    static constexpr int kImperialNarrowing = 112; // feet: 41 pixels

    TWeightForm(QWidget* owner, CQelBWeightCtrl* controller, BmiChart& chart);
    ~TWeightForm() override;

    // Captions from the section "WeightForm"; axis titles and the height and weight labels by unit.
    void Translate();

    // WeightView.
    int RunModal() override;
    void AppendToCaption(const QString& text) override;
    void SetHeightButtonsEnabled(bool enabled) override;
    void ShowHeight(const QString& text) override;
    void ShowInches(const QString& text) override;
    void ShowWeight(const QString& text) override;
    void SetProgress(int position) override;
    void BuildBmiChart(const CQelPerson* person) override;
    void RestoreStartPicture() override;
    QString ClassCaption(BmiClass bmiClass) const override;
    std::unique_ptr<DimmingLayer> ShowDimmingLayer() override;
    void ShowResult(const QString& weightText, const QString& bmiText) override;

    // Handlers.
    void StartImageClick();
    void StopToolButtonClick();
    void CloseImageClick();
    void UpButtonClick();
    void DownButtonClick();
    void InchUpButtonClick();
    void InchDownButtonClick();
    void FormShow();
    void FormClose();

    // Controls, for tests and screenshots.
    BmiChartView* ViewChart() const { return m_chart; }
    QLabel* WeightPanel() const { return m_weightPanel; }
    QLabel* HeightPanel() const { return m_heightPanel; }
    QLabel* InchPanel() const { return m_inchPanel; }
    QLabel* StartLabel() const { return m_startLabel; }
    TouchImage* StartImage() const { return m_startImage; }
    TouchImage* CloseImage() const { return m_closeImage; }
    FillBar* ProgressBar() const { return m_progressBar; }
    QWidget* DimmingWidget() const { return m_dimming; }
    QPushButton* UpButton() const { return m_upButton; }
    QPushButton* InchUpButton() const { return m_inchUpButton; }
    // A modal result dialog, up while ShowResult waits for it (else null).
    QDialog* ResultDialog() const { return m_resultDialog; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString Text(const QString& key) const;
    void Relayout();

    CQelBWeightCtrl* m_controller;
    BmiChart& m_chartModel;
    bool m_si;

    QLabel* m_headerPanel = nullptr;
    QWidget* m_leftPanel = nullptr;
    BmiChartView* m_chart = nullptr;
    QWidget* m_rightPanel = nullptr;
    QLabel* m_weightLabel = nullptr;
    QLabel* m_weightPanel = nullptr;
    QLabel* m_heightLabel = nullptr;
    QWidget* m_heightShadow = nullptr;
    QLabel* m_heightPanel = nullptr;
    QWidget* m_inchShadow = nullptr;
    QLabel* m_inchPanel = nullptr;
    QPushButton* m_upButton = nullptr;
    QPushButton* m_downButton = nullptr;
    QPushButton* m_inchUpButton = nullptr;
    QPushButton* m_inchDownButton = nullptr;
    QLabel* m_bmiLabel = nullptr;
    QWidget* m_legendPanel = nullptr;
    std::array<QWidget*, 6> m_legendSquares{};
    std::array<QLabel*, 6> m_legendLabels{};
    QWidget* m_youShape = nullptr;
    QLabel* m_youLabel = nullptr;
    QWidget* m_bottomPanel = nullptr;
    FillBar* m_progressBar = nullptr;
    TouchImage* m_startImage = nullptr;
    QLabel* m_startLabel = nullptr;
    TouchImage* m_closeImage = nullptr;
    QLabel* m_closeLabel = nullptr;
    QWidget* m_dimming = nullptr;
    QDialog* m_resultDialog = nullptr;

    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};
