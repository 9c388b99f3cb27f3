#pragma once
// Fakes around the weight controller: a recording weight window (with the dimming layers it has up and
// the result dialogs it showed), its factory, and a recorder of card commands.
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

} // namespace testsupport
