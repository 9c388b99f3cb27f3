#pragma once
// The help window of the Stepper game: the goal, the star of the target corner and the centre-of-pressure marker, and the balance cross.
// Shown modally from the game window's help picture: TXxxHelpForm(gameWindow).exec().
#include "training/forms/GameHelpForm.h"

class TStepperHelpForm : public GameHelpForm {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "StepperHelpForm";

    explicit TStepperHelpForm(QWidget* parent);
    // With another translation source and timers (tests).
    TStepperHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers = port::qtTimerFactory());
};
