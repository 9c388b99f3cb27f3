#pragma once
// The settings window of the Chase game: course, duration, speed and target size. A choice (a touch or
// an index set in code) applies at once through the controller; setting a choice to the value it
// already has applies nothing. Borderless, with a black shadow; dims the screen while shown.
#include "port/Timer.h"
#include "training/ChaseViews.h"

#include <QDialog>

#include <array>
#include <memory>

class QPushButton;
class QWidget;
class RadioGroup;
class TFadeThread;

class TChaseSettingsForm : public QDialog, public ChaseSettingsView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 632;
    static constexpr int kClientHeight = 265;

    // The choices are set before the controller is stored, so building the window applies nothing.
    TChaseSettingsForm(QWidget* owner, int course, int duration, int speed, int size, ChaseSettingsTarget* controller,
                       port::TimerFactory& timers = port::qtTimerFactory());
    ~TChaseSettingsForm() override;

    // ChaseSettingsView.
    int ItemIndex(Group group) const override;
    void SetItemIndex(Group group, int index) override;
    void SetGroupsEnabled(bool enabled) override;
    void ShowModal() override;

    // Handlers.
    void RadioGroupClick();
    void OKButtonClick();
    void FormShow();
    void FormClose();

    RadioGroup* Group(Group group) const { return m_groups[std::size_t(group)]; }
    QPushButton* OKButton() const { return m_okButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Translate();

    ChaseSettingsTarget* m_controller = nullptr;
    QWidget* m_panel1 = nullptr;
    QWidget* m_mainPanel = nullptr;
    std::array<RadioGroup*, 4> m_groups{};
    QPushButton* m_okButton = nullptr;
    std::unique_ptr<TFadeThread> m_fade;
    bool m_closing = false;
};
