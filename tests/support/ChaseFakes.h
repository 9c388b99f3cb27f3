/*
 * Fakes of the Chase windows that record instead of showing. The factory creates a recording game
 * view and settings view when the controller asks, keeps plain pointers to them for the test and
 * records the arguments it was given. The settings fake behaves like the settings window: a
 * changed choice applies all four choices to its target and redraws the course.
 */
#pragma once
// Recording windows for the Chase controller: a game view that records what the controller shows and a
// settings view that applies a changed choice as the settings window does.
#include "tests/support/TrainerFakes.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/ChaseViews.h"

#include <QColor>

#include <array>
#include <vector>

namespace testsupport {

class RecordingChaseView : public RecordingView, public ChaseGameView {
public:
    using RecordingView::RecordingView;

    std::vector<QString> titles;
    std::vector<QString> percents;
    std::vector<std::pair<QString, QColor>> clocks;
    std::vector<QString> percentAtReset; // the percentage shown when the game was reset
    bool startEnabled = true;
    int countdownStops = 0;
    bool settingsHidden = false;

    // The same object serves as the trainer view, so trainer calls land in the RecordingView part.
    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { titles.push_back(title); }
    void ShowPercent(const QString& text) override { percents.push_back(text); }
    void ShowClock(const QString& text, const QColor& colour) override { clocks.push_back({text, colour}); }
    void SetStartEnabled(bool enabled) override { startEnabled = enabled; }
    void StopCountdown() override { ++countdownStops; }
    void HideSettingsPicture() override { settingsHidden = true; }
    void ResetGame() override
    {
        // Records the last percentage shown, or an empty string if none was shown yet, before the
        // base reset runs.
        percentAtReset.push_back(percents.empty() ? QString() : percents.back());
        RecordingView::ResetGame();
    }
};

class RecordingChaseSettings : public ChaseSettingsView {
public:
    RecordingChaseSettings(ChaseSettingsTarget& target, int course, int duration, int speed, int size)
        : indices{course, duration, speed, size}, m_target(&target)
    {
    }

    // Held in the order course, duration, speed, size and indexed by Group, so Course, Duration,
    // Speed and Size must stand for positions 0 to 3 in that order.
    std::array<int, 4> indices;
    bool groupsEnabled = true;
    int applies = 0;
    int modalShows = 0;

    int ItemIndex(Group group) const override { return indices[std::size_t(group)]; }
    void SetItemIndex(Group group, int index) override
    {
        // Choosing the index already set applies nothing and is not counted.
        if (indices[std::size_t(group)] == index)
            return;
        indices[std::size_t(group)] = index;
        ++applies;
        // ApplySettings takes duration, speed, course, size, an order other than the stored one;
        // the course is drawn after the settings are applied.
        m_target->ApplySettings(indices[Duration], indices[Speed], indices[Course], indices[Size]);
        m_target->DrawCourse(indices[Course]);
    }
    void SetGroupsEnabled(bool enabled) override { groupsEnabled = enabled; }
    void ShowModal() override { ++modalShows; }

private:
    // Not owned; the target must outlive this view.
    ChaseSettingsTarget* m_target;
};

class RecordingChaseWindows : public ChaseWindowFactory {
public:
    explicit RecordingChaseWindows(CallLog* log = nullptr) : m_log(log) {}

    // The most recently created windows, owned by the caller; null until created and valid only
    // while those windows live.
    RecordingChaseView* view = nullptr;
    RecordingChaseSettings* settings = nullptr;
    // Stays at -1 until a settings window is created.
    std::array<int, 4> createdWith{-1, -1, -1, -1}; // course, duration, speed, size
    int measurementSeconds = 0;

    std::unique_ptr<ChaseGameView> CreateGameWindow(CQelBChaseTrainerCtrl& controller, ChaseChart&,
                                                    int seconds) override
    {
        auto v = std::make_unique<RecordingChaseView>(m_log);
        v->controller = &controller;
        view = v.get();
        measurementSeconds = seconds;
        return v;
    }
    std::unique_ptr<ChaseSettingsView> CreateSettingsWindow(ChaseSettingsTarget& target, int course, int duration,
                                                            int speed, int size) override
    {
        createdWith = {course, duration, speed, size};
        auto s = std::make_unique<RecordingChaseSettings>(target, course, duration, speed, size);
        settings = s.get();
        return s;
    }

private:
    CallLog* m_log;
};

} // namespace testsupport
