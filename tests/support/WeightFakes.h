#pragma once
// Fakes around the weight controller: a recording weight window (with the dimming layers it has up and
// the result dialogs it showed), its factory, a recorder of card commands, and a person standing on the
// scripted platform.
#include "tests/support/ManualTimer.h"
#include "tests/support/TrainerFakes.h"
#include "training/BmiChart.h"
#include "training/CQelBWeightCtrl.h"
#include "training/WeightViews.h"

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class RecordingWeightView : public WeightView {
public:
    struct Result {
        QString weight, bmi;
        int layersUp; // dimming layers up while the dialog showed
    };

    int modalRuns = 0;
    QString caption = QStringLiteral("Weight Measurement");
    bool heightButtonsEnabled = true;
    QString height, inches, weight;
    std::vector<int> progress;
    int charts = 0;
    const CQelPerson* chartPerson = nullptr;
    int startRestored = 0;
    int layersUp = 0;
    std::vector<Result> results;
    std::function<void()> onRunModal;    // the window's modal loop (the test drives the controller)
    std::function<void()> onShowResult;  // runs inside the dialog (may throw)

    int RunModal() override
    {
        ++modalRuns;
        if (onRunModal)
            onRunModal();
        return 2;
    }
    void AppendToCaption(const QString& text) override { caption += text; }
    void SetHeightButtonsEnabled(bool enabled) override { heightButtonsEnabled = enabled; }
    void ShowHeight(const QString& text) override { height = text; }
    void ShowInches(const QString& text) override { inches = text; }
    void ShowWeight(const QString& text) override { weight = text; }
    void SetProgress(int position) override { progress.push_back(position); }
    void BuildBmiChart(const CQelPerson* person) override
    {
        ++charts;
        chartPerson = person;
    }
    void RestoreStartPicture() override { ++startRestored; }
    QString ClassCaption(BmiClass bmiClass) const override { return BmiChart::ClassTitle(bmiClass); }
    std::unique_ptr<DimmingLayer> ShowDimmingLayer() override { return std::make_unique<Layer>(layersUp); }
    void ShowResult(const QString& weightText, const QString& bmiText) override
    {
        results.push_back({weightText, bmiText, layersUp});
        if (onShowResult)
            onShowResult();
    }

private:
    struct Layer : DimmingLayer {
        explicit Layer(int& count) : count_(count) { ++count_; }
        ~Layer() override { --count_; }
        int& count_;
    };
};

class RecordingWeightWindows : public WeightWindowFactory {
public:
    RecordingWeightView* view = nullptr; // the last window made (owned by its controller)
    std::unique_ptr<WeightView> CreateWeightWindow(CQelBWeightCtrl&, BmiChart&) override
    {
        auto made = std::make_unique<RecordingWeightView>();
        view = made.get();
        return made;
    }
};

class RecordingCardCommands : public CardCommandTarget {
public:
    std::vector<int> commands;
    void SetCardCommand(int command) override { commands.push_back(command); }
};

// A person on the scripted platform (four sensors of 0.5 N a count above 1000): the board sends a sample
// every 20 ms, the scan timer ticks every 10 ms.
class StandingPerson {
public:
    StandingPerson(FakeTrainerPlatform& platform, ManualTimerFactory& timers) : m_platform(platform), m_timers(timers) {}

    static RawSampleSet RawFor(int forceN)
    {
        const int counts = forceN * 2;
        const int each = counts / 4;
        return {std::uint16_t(1000 + each + counts % 4), std::uint16_t(1000 + each), std::uint16_t(1000 + each),
                std::uint16_t(1000 + each)};
    }
    void Stand(int forceN, int ms)
    {
        m_platform.raw = RawFor(forceN);
        for (int t = 0; t < ms; t += 10) {
            if (m_tick++ % 2 == 0) {
                m_platform.elapsed = m_platform.hasSample ? m_platform.elapsed + 20 : 0;
                m_platform.hasSample = true;
            }
            m_timers.advance(10);
        }
    }
    // Ticks on without a new sample (a stalled stream).
    void Stall(int ms)
    {
        for (int t = 0; t < ms; t += 10)
            m_timers.advance(10);
    }
    void Restart() { m_tick = 0; }

private:
    FakeTrainerPlatform& m_platform;
    ManualTimerFactory& m_timers;
    int m_tick = 0;
};

} // namespace testsupport
