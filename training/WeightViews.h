#pragma once
// What the weight controller asks of its window (TWeightForm) and of the result dialog behind it, and
// how it gets the window. The windows are thin views (training/forms/); tests give the controller a
// recording view.
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/WeightRules.h"

#include <QString>

#include <memory>

class BmiChart;
class Card;
class CQelBWeightCtrl;
class CQelPerson;

// The dimming layer behind the result dialog; it goes when this object is destroyed.
class DimmingLayer {
public:
    virtual ~DimmingLayer() = default;
};

class WeightView {
public:
    virtual ~WeightView() = default;

    // Shows the window modally; answers its modal result (2 when closed).
    virtual int RunModal() = 0;
    // Appends text to the window caption (" - " and the person's name).
    virtual void AppendToCaption(const QString& text) = 0;
    // The four height buttons.
    virtual void SetHeightButtonsEnabled(bool enabled) = 0;
    // HeightPanel (centimetres or feet) and InchPanel.
    virtual void ShowHeight(const QString& text) = 0;
    virtual void ShowInches(const QString& text) = 0;
    // WeightPanel: the live weight.
    virtual void ShowWeight(const QString& text) = 0;
    // ProgressBar position (0 to 250).
    virtual void SetProgress(int position) = 0;
    // Builds the BMI chart for the person (none: the default ranges) and colours the legend.
    virtual void BuildBmiChart(const CQelPerson* person) = 0;
    // The start picture back in its start role (its caption and the start handler).
    virtual void RestoreStartPicture() = 0;
    // The caption of a class's legend label (the class name of the result).
    virtual QString ClassCaption(BmiClass bmiClass) const = 0;
    // The dimming layer over the screen, up until the answer is destroyed.
    virtual std::unique_ptr<DimmingLayer> ShowDimmingLayer() = 0;
    // The result dialog (TWeightResultForm) with the weight and the BMI texts; returns when it closes.
    virtual void ShowResult(const QString& weightText, const QString& bmiText) = 0;
};

// Sets the card command (the card control; the weight sets command 1 to write the weight).
class CardCommandTarget {
public:
    virtual ~CardCommandTarget() = default;
    virtual void SetCardCommand(int command) = 0;
};

class WeightWindowFactory {
public:
    virtual ~WeightWindowFactory() = default;
    // The weight window of `controller`, showing `chart`; built hidden.
    virtual std::unique_ptr<WeightView> CreateWeightWindow(CQelBWeightCtrl& controller, BmiChart& chart) = 0;
};

// The Qt windows (training/forms/TWeightForm.cpp).
WeightWindowFactory& qtWeightWindows();

// What the weight controller is wired to besides the shell's arguments. The trainer part as for the
// games (platform and dialogs required; card status null: no card reader); the rest may stay null.
struct WeightEnvironment {
    TrainerEnvironment trainer;
    CardCommandTarget* cardCommands = nullptr; // null: no card control (nothing is sent)
    Card* card = nullptr;                      // null: CardData
    WeightWindowFactory* windows = nullptr;    // null: the Qt windows
};
