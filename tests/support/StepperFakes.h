/*
 * Provides a recording game view for the Stepper controller and a factory that builds it for the
 * controller, hands ownership over and keeps a raw pointer and the measurement length for the
 * test. The view gets the controller pointer, so its ResetGame goes on to the controller's Restart
 * through RecordingView.
 */
#pragma once
// A recording window for the Stepper controller: what the controller shows, in order.
#include "tests/support/TrainerFakes.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/StepperViews.h"

#include <QPoint>

#include <optional>
#include <vector>

namespace testsupport {

class RecordingStepperView : public RecordingView, public StepperGameView {
public:
    using RecordingView::RecordingView;

    std::vector<QString> titles;
    std::vector<QString> points;
    std::vector<QString> clocks;
    // The history keeps every showing, including repeats of one place; HideStar clears only the
    // current position.
    std::vector<QPoint> stars;   // every place the star was shown
    std::optional<QPoint> star;  // where it stands now (none while hidden)
    std::optional<QPoint> marker;
    // Counts every call, also one that leaves the marker where it was.
    int markerMoves = 0;
    bool startAndSettingsEnabled = false;
    int countdownStops = 0;
    std::vector<QString> pointsAtReset; // the points shown when the game was reset

    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { titles.push_back(title); }
    void ShowPoints(const QString& text) override { points.push_back(text); }
    void ShowClock(const QString& text) override { clocks.push_back(text); }
    void ShowStar(const QPoint& topLeft) override
    {
        stars.push_back(topLeft);
        star = topLeft;
    }
    void HideStar() override { star.reset(); }
    void ShowMarker(const QPoint& topLeft) override
    {
        marker = topLeft;
        ++markerMoves;
    }
    // Only ever set to true; nothing in the view turns it back off.
    void EnableStartAndSettings() override { startAndSettingsEnabled = true; }
    void StopCountdown() override { ++countdownStops; }
    void ResetGame() override
    {
        // Taken before the base ResetGame restarts the controller, so it holds the points shown
        // before the restart; an empty string when none were shown yet.
        pointsAtReset.push_back(points.empty() ? QString() : points.back());
        RecordingView::ResetGame();
    }
};

class RecordingStepperWindows : public StepperWindowFactory {
public:
    explicit RecordingStepperWindows(CallLog* log = nullptr) : m_log(log) {}

    RecordingStepperView* view = nullptr;
    int measurementSeconds = 0;

    std::unique_ptr<StepperGameView> CreateGameWindow(CQelBStepperTrainerCtrl& controller, int seconds) override
    {
        auto v = std::make_unique<RecordingStepperView>(m_log);
        v->controller = &controller;
        view = v.get();
        measurementSeconds = seconds;
        return v;
    }

private:
    CallLog* m_log;
};

} // namespace testsupport
