/*
 * Provides a game view that records what the Tennis controller shows, a settings view that keeps
 * the size and speed choices and hands a change to its target only while shown, and a factory that
 * builds both. The factory keeps raw pointers to the created windows, the game view named as the
 * settings window's owner and the values the settings window was created with, so a test can check
 * how the controller set it up.
 */
#pragma once
// Recording windows for the Tennis controller: a game view that records what the controller shows and
// repaints, and a settings view that, like the settings window, takes a choice into effect only while
// it is shown.
#include "tests/support/TrainerFakes.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/TennisCourt.h"
#include "training/TennisViews.h"

#include <array>
#include <vector>

namespace testsupport {

class RecordingTennisView : public RecordingView, public TennisGameView {
public:
    using RecordingView::RecordingView;

    std::vector<QString> titles;
    std::vector<QString> scores;
    std::vector<std::pair<QString, QString>> lives;
    // One entry per RepaintArea call, keeping each call's boxes together.
    std::vector<std::vector<QRect>> repaints;
    std::vector<QString> scoreAtReset; // the score shown when the game was reset
    int countdownStops = 0;
    bool settingsHidden = false;

    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { titles.push_back(title); }
    void ShowScore(const QString& text) override { scores.push_back(text); }
    void ShowLives(const QString& caption, const QString& count) override { lives.push_back({caption, count}); }
    void RepaintArea(const std::vector<QRect>& rects) override { repaints.push_back(rects); }
    void StopCountdown() override { ++countdownStops; }
    void HideSettingsPicture() override { settingsHidden = true; }
    void ResetGame() override
    {
        // Read before the base ResetGame restarts the controller, so it is the score shown before
        // the restart, or empty when none was shown.
        scoreAtReset.push_back(scores.empty() ? QString() : scores.back());
        RecordingView::ResetGame();
    }
};

class RecordingTennisSettings : public TennisSettingsView {
public:
    // The array is filled size first, speed second, which must match the order of the Group values
    // used as indices.
    RecordingTennisSettings(TennisSettingsTarget& target, int size, int speed) : indices{size, speed}, m_target(&target) {}

    std::array<int, 2> indices;
    bool groupsEnabled = true;
    bool shown = false;
    // Stays at this text until a choice is applied while the window is shown.
    QString points = QStringLiteral("10");
    int applies = 0;
    int showings = 0;

    int ItemIndex(Group group) const override { return indices[std::size_t(group)]; }
    void SetItemIndex(Group group, int index) override
    {
        // An unchanged index does nothing. While hidden the new index is only stored: no apply, no
        // new points, and showing the window later does not apply it.
        if (indices[std::size_t(group)] == index)
            return;
        indices[std::size_t(group)] = index;
        if (!shown)
            return;
        ++applies;
        // The points caption is recomputed from both choices before the target applies them.
        points = QString::number(TennisCourt::PointsFor(indices[Size], indices[Speed]));
        m_target->ApplySettings(indices[Size], indices[Speed]);
    }
    void SetGroupsEnabled(bool enabled) override { groupsEnabled = enabled; }
    bool IsShown() const override { return shown; }
    // Showing only marks the window visible and counts it; the stored choices are not applied.
    void ShowWindow() override
    {
        shown = true;
        ++showings;
    }
    void HideWindow() override { shown = false; }
    QString PointsCaption() const override { return points; }

private:
    TennisSettingsTarget* m_target;
};

class RecordingTennisWindows : public TennisWindowFactory {
public:
    explicit RecordingTennisWindows(CallLog* log = nullptr) : m_log(log) {}

    RecordingTennisView* view = nullptr;
    RecordingTennisSettings* settings = nullptr;
    TennisGameView* settingsOwner = nullptr;
    // Stays {-1, -1} while no settings window has been created.
    std::array<int, 2> createdWith{-1, -1}; // size, speed
    int measurementSeconds = 0;

    std::unique_ptr<TennisGameView> CreateGameWindow(CQelBTennisTrainerCtrl& controller, const TennisCourt&,
                                                     int seconds) override
    {
        auto v = std::make_unique<RecordingTennisView>(m_log);
        v->controller = &controller;
        view = v.get();
        measurementSeconds = seconds;
        return v;
    }
    std::unique_ptr<TennisSettingsView> CreateSettingsWindow(TennisGameView& owner, TennisSettingsTarget& target,
                                                             int size, int speed) override
    {
        // Records the owner and the starting choices before building the window over the target.
        settingsOwner = &owner;
        createdWith = {size, speed};
        auto s = std::make_unique<RecordingTennisSettings>(target, size, speed);
        settings = s.get();
        return s;
    }

private:
    CallLog* m_log;
};

} // namespace testsupport
