#pragma once
// The help window of the Chase game: what to do and what the chart shows, with three pictures (the
// trail of the centre of pressure, the target, the balance cross). Shown modally from the game window's
// help picture; its texts come through the game's translator.
#include "training/forms/GameHelpForm.h"

class TChaseHelpForm : public GameHelpForm {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "ChaseHelpForm";

    // `translate` answers the text of a key in a window's block.
    TChaseHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers = port::qtTimerFactory());
};
