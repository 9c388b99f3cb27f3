#pragma once
// The settings window of the Static Pattern game: the duration (0 to 600 seconds, changed with the arrow
// buttons only) and the pattern. A new pattern is drawn at once; a new duration shows the top-10 list of
// games of that length. The controller reads both choices when it needs them. The window holds its
// controller from the start but answers no change until it is built, so the values it is built with
// reach nothing. Borderless, with a black shadow; dims the screen while shown; hidden between showings.
#include "port/Timer.h"
#include "training/StaticViews.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;
class RadioGroup;
class TFadeThread;

// DurationCSpinEdit: a number shown between its two arrow buttons and changed only with them (a touch
// steps once, holding repeats), within its range. Nothing can be typed into it.
class DurationSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit DurationSpinEdit(QWidget* parent);

    int value() const { return m_value; }
    // Limited to the range; a new value emits valueChanged.
    void setValue(int value);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    void setRange(int minimum, int maximum);

    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }
    QLabel* valueLabel() const { return m_label; }

Q_SIGNALS:
    void valueChanged(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* m_down = nullptr;
    QLabel* m_label = nullptr;
    QPushButton* m_up = nullptr;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 99;
};

class TStaticSettingsForm : public QDialog, public StaticSettingsView {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "StaticSettingsForm";
    static constexpr int kClientWidth = 224;
    static constexpr int kClientHeight = 384;
    static constexpr int kMinDuration = 0;
    static constexpr int kMaxDuration = 600;

    TStaticSettingsForm(QWidget* owner, CQelBStaticTrainerCtrl* controller, int pattern, int duration,
                        port::TimerFactory& timers = port::qtTimerFactory());
    ~TStaticSettingsForm() override;

    // StaticSettingsView.
    int Pattern() const override;
    int Duration() const override;
    QString PatternText(int item) const override;
    void SetPattern(int item) override;
    void SetDuration(int seconds) override;
    void EnableControls(bool enabled) override;
    void ShowModal() override;

    void Translate();
    bool IsReady() const { return m_ready; }

    // Handlers.
    void PatternRadioGroupClick();
    void DurationCSpinEditChange();
    void OKButtonClick();
    void FormShow();
    void FormClose();

    // Controls, for tests.
    QGroupBox* DurationGroupBox() const { return m_durationGroup; }
    DurationSpinEdit* DurationCSpinEdit() const { return m_duration; }
    QLabel* TimeLabel() const { return m_timeLabel; }
    RadioGroup* PatternRadioGroup() const { return m_pattern; }
    QPushButton* OKButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool m_ready = false;
    CQelBStaticTrainerCtrl* m_controller = nullptr;
    QWidget* m_mainPanel = nullptr;
    QWidget* m_panel1 = nullptr;
    QGroupBox* m_durationGroup = nullptr;
    DurationSpinEdit* m_duration = nullptr;
    QLabel* m_timeLabel = nullptr;
    RadioGroup* m_pattern = nullptr;
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};
