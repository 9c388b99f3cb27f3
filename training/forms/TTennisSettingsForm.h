#pragma once
// The settings window of the Tennis game: bat size and speed, and the points a brick scores with
// them. Not modal: it stays open above the game window that owns it while the person tries the
// choices. A choice takes effect only while the window is shown; closing it hides it, keeping its
// choices and points for the next showing.
#include "port/Timer.h"
#include "training/TennisViews.h"

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;
class RadioGroup;
class TFadeThread;

class TTennisSettingsForm : public QDialog, public TennisSettingsView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 224;
    static constexpr int kClientHeight = 447;
    static constexpr const char* kWindowName = "TennisSettingsForm";

    // `owner` is the game window (the window stays above it). The choices are set before the
    // controller is stored.
    TTennisSettingsForm(QWidget* owner, int size, int speed, TennisSettingsTarget* controller,
                        port::TimerFactory& timers = port::qtTimerFactory());
    ~TTennisSettingsForm() override;

    // TennisSettingsView.
    int ItemIndex(Group group) const override;
    void SetItemIndex(Group group, int index) override;
    void SetGroupsEnabled(bool enabled) override;
    bool IsShown() const override { return isVisible(); }
    void ShowWindow() override;
    void HideWindow() override;
    QString PointsCaption() const override;

    // Handlers.
    void SettingsRadioGroupClick();
    void OKButtonClick();
    void FormClose();

    RadioGroup* GroupBox(Group group) const { return group == Size ? m_size : m_speed; }
    QLabel* FactorLabel() const { return m_factorLabel; }
    QGroupBox* PointsPerGroupBox() const { return m_points; }
    QPushButton* OKButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Translate();

    TennisSettingsTarget* m_controller = nullptr;
    QWidget* m_panel1 = nullptr;
    QWidget* m_mainPanel = nullptr;
    RadioGroup* m_size = nullptr;
    RadioGroup* m_speed = nullptr;
    QGroupBox* m_points = nullptr;
    QLabel* m_factorLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
};
