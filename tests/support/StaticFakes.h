/*
 * Provides a game view that appends every shown title, score and clock to vectors and rebuilds the
 * picture a window would display, a settings view that holds pattern and duration and runs the
 * controller's handlers on a change, and a factory that builds both for the controller. The
 * factory gives each window the controller pointer the settings handlers call through, hands
 * ownership to the controller, and keeps raw pointers for the test; those stay valid only while
 * the controller keeps its windows.
 */
#pragma once
// Recording windows for the Static Pattern controller. The settings view behaves as the real window
// does: a change of value runs its handler on the controller once it holds it.
#include "tests/support/TrainerFakes.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/StaticViews.h"

#include <QPainter>

#include <vector>

namespace testsupport {

class RecordingStaticView : public RecordingView, public StaticGameView {
public:
    using RecordingView::RecordingView;

    std::vector<QString> titles, scores, clocks;
    std::vector<QRect> changes; // every box repainted (null: all)
    QImage picture;
    bool startAndSettingsEnabled = true;
    bool settingsHidden = false;
    int countdownStops = 0;

    TrainerView& Trainer() override { return *this; }
    void SetTitle(const QString& title) override { titles.push_back(title); }
    void ShowScore(const QString& text) override { scores.push_back(text); }
    void ShowClock(const QString& text) override { clocks.push_back(text); }
    // Keeps what a window would show: the whole picture, or only the changed box copied in. (Sharing the
    // controller's picture on every step would make it copy the whole picture at its next drawing.)
    void ShowPicture(const QImage& shown, const QRect& changed) override
    {
        // A null box, the first picture or a picture of another size replaces the whole image.
        if (changed.isNull() || picture.size() != shown.size()) {
            picture = shown;
        } else {
            QPainter painter(&picture);
            // Source mode copies the box's pixels as they are, so transparent pixels replace the
            // old ones instead of blending over them.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(changed.topLeft(), shown, changed);
        }
        changes.push_back(changed);
    }
    void EnableStartAndSettings(bool enabled) override { startAndSettingsEnabled = enabled; }
    void HideSettings() override { settingsHidden = true; }
    void StopCountdown() override { ++countdownStops; }
};

class RecordingStaticSettings : public StaticSettingsView {
public:
    CQelBStaticTrainerCtrl* controller = nullptr;
    // Placeholders until CreateSettingsWindow copies in the controller's values.
    int pattern = 0, duration = 60;
    bool controlsEnabled = true;
    int patternHandlerRuns = 0, durationHandlerRuns = 0, modalRuns = 0;

    int Pattern() const override { return pattern; }
    int Duration() const override { return duration; }
    QString PatternText(int item) const override
    {
        // Items 0 to 3 name the four patterns in order.
        static const char* names[] = {"Square", "Circle", "Cross", "Axis"};
        return QString::fromLatin1(names[item]);
    }
    void SetPattern(int item) override
    {
        // Choosing the shown item again runs no handler and counts nothing.
        if (item == pattern)
            return;
        pattern = item;
        ++patternHandlerRuns;
        // The same order as the window's handler: track, pattern, frame; needs controller set,
        // which the factory does.
        controller->DrawTrack();
        controller->BuildPattern();
        controller->DrawFrame();
    }
    void SetDuration(int seconds) override
    {
        // An unchanged duration runs no handler; a new one makes the controller show its
        // statistics again.
        if (seconds == duration)
            return;
        duration = seconds;
        ++durationHandlerRuns;
        controller->ShowPatternStatistics();
    }
    void EnableControls(bool enabled) override { controlsEnabled = enabled; }
    void ShowModal() override { ++modalRuns; }
};

class RecordingStaticWindows : public StaticWindowFactory {
public:
    explicit RecordingStaticWindows(CallLog* log = nullptr) : m_log(log) {}
    RecordingStaticView* view = nullptr;
    RecordingStaticSettings* settings = nullptr;
    int measurementSeconds = 0;

    std::unique_ptr<StaticGameView> CreateGameWindow(CQelBStaticTrainerCtrl& controller, int seconds) override
    {
        // The view shares the factory's call log, so its entries interleave with those of the
        // other fakes.
        auto v = std::make_unique<RecordingStaticView>(m_log);
        v->controller = &controller;
        view = v.get();
        measurementSeconds = seconds;
        return v;
    }
    std::unique_ptr<StaticSettingsView> CreateSettingsWindow(CQelBStaticTrainerCtrl& controller, int pattern,
                                                             int duration) override
    {
        auto s = std::make_unique<RecordingStaticSettings>();
        s->controller = &controller;
        s->pattern = pattern;
        s->duration = duration;
        settings = s.get();
        return s;
    }

private:
    CallLog* m_log;
};

} // namespace testsupport
