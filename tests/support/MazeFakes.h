#pragma once
// Recording windows for the Maze controller: a game view that records what the controller shows and the
// areas it asks to repaint, and a settings view that holds the choices as the settings window does (a
// corner set in code runs no handler; `choose*` stand for a person's touches and run them).
#include "tests/support/TrainerFakes.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/MazeViews.h"

#include <QRect>

#include <vector>

namespace testsupport {

class RecordingMazeView : public RecordingView, public MazeGameView {
public:
    using RecordingView::RecordingView;

    std::vector<QString> titles;
    std::vector<QString> clocks;
    QString clockText = QStringLiteral("00:05");
    const QImage* shown = nullptr;
    int wholeRepaints = 0;
    std::vector<QRect> areas; // repainted areas since the last clearAreas()
    bool startEnabled = true;
    bool settingsEnabled = true;
    int countdownStops = 0;
    bool settingsHidden = false;

    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { titles.push_back(title); }
    void ShowMazePicture(const QImage* picture) override
    {
        shown = picture;
        ++wholeRepaints;
    }
    void UpdateMazeArea(const QRect& area) override { areas.push_back(area); }
    void ShowClock(const QString& text) override
    {
        clocks.push_back(text);
        clockText = text;
    }
    QString ClockText() const override { return clockText; }
    void SetStartEnabled(bool enabled) override { startEnabled = enabled; }
    void SetSettingsEnabled(bool enabled) override { settingsEnabled = enabled; }
    void StopCountdown() override { ++countdownStops; }
    void HideSettingsPicture() override { settingsHidden = true; }
    // ResetGame as the window does it: the controller's Restart, the time panel back to "00:05".
    void ResetGame() override
    {
        RecordingView::ResetGame();
        clockText = QStringLiteral("00:05");
    }
    void clearAreas()
    {
        areas.clear();
        wholeRepaints = 0;
    }
};

class RecordingMazeSettings : public MazeSettingsView {
public:
    explicit RecordingMazeSettings(MazeSettingsTarget& target) : m_target(&target) {}

    int size = 0; // 0 "10x10", 1 "15x15", -1 neither selected
    bool checkpoints = true;
    int corner = 0;
    bool controlsEnabled = true;
    int modalShows = 0;
    std::vector<int> cornersSet; // corners set in code

    bool IsSmallMaze() const override { return size == 0; }
    bool IsBigMaze() const override { return size == 1; }
    void SelectSize(bool big) override { size = big ? 1 : 0; }
    bool CheckpointsShown() const override { return checkpoints; }
    int Corner() const override { return corner; }
    void SetCorner(int c) override
    {
        corner = c;
        cornersSet.push_back(c);
    }
    void SetControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
    void ShowModal() override { ++modalShows; }

    // A person's touches.
    void chooseCorner(int c)
    {
        corner = c;
        m_target->Redraw();
    }
    void tickCheckpoints(bool on)
    {
        checkpoints = on;
        m_target->Redraw();
    }
    void generate() { m_target->Regenerate(); }
    void flip() { m_target->FlipMirror(true); }
    void mirror() { m_target->FlipMirror(false); }

private:
    MazeSettingsTarget* m_target;
};

class RecordingMazeWindows : public MazeWindowFactory {
public:
    explicit RecordingMazeWindows(CallLog* log = nullptr) : m_log(log) {}

    RecordingMazeView* view = nullptr;
    RecordingMazeSettings* settings = nullptr;
    int measurementSeconds = 0;

    std::unique_ptr<MazeGameView> CreateGameWindow(CQelBMazeTrainerCtrl& controller, int seconds) override
    {
        auto v = std::make_unique<RecordingMazeView>(m_log);
        v->controller = &controller;
        view = v.get();
        measurementSeconds = seconds;
        return v;
    }
    std::unique_ptr<MazeSettingsView> CreateSettingsWindow(MazeSettingsTarget& target) override
    {
        auto s = std::make_unique<RecordingMazeSettings>(target);
        settings = s.get();
        return s;
    }

private:
    CallLog* m_log;
};

} // namespace testsupport
