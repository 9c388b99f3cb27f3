#pragma once
// The help window of the Static Pattern game: the goal, the player and the checkpoints, and the balance cross.
// Shown modally from the game window's help picture: TXxxHelpForm(gameWindow).exec().
#include "training/forms/GameHelpForm.h"

class TStaticHelpForm : public GameHelpForm {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "StaticHelpForm";

    explicit TStaticHelpForm(QWidget* parent);
    // With another translation source and timers (tests).
    TStaticHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers = port::qtTimerFactory());
};
