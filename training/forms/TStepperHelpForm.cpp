/*
 * Supplies the Stepper help window's content to the shared help window: a goal text and two object
 * rows, each pairing a picture file with a caption key and its default text. Both constructors
 * build from that one content.
 */
#include "training/forms/TStepperHelpForm.h"

// kelvo-translations: StepperHelpForm GoalLabel GoalStaticText ObjectsLabel TargetLabel CopLabel PositionStaticText

namespace {

// A function-local static, so the content is built on the first call and every later constructor
// gets the same object.
const GameHelpForm::Content& content()
{
    static const GameHelpForm::Content c{
        TStepperHelpForm::kWindowName,
        {{"GoalStaticText",
          "In the Stepper Trainer, the goal is to step on the target corners as fast as possible. Normal "
          "leaning isn't enough. Star will indicate the target corner. The training will last for one minute.",
          132}},
        {
            {"Image1", "StepperStar.svg", "TargetLabel", "Target Corner"},
            {"Image2", "StepperCop.svg", "CopLabel", "Your balance point (centre of pressure)"},
        }};
    return c;
}

} // namespace

TStepperHelpForm::TStepperHelpForm(QWidget* parent) : GameHelpForm(parent, content()) {}

TStepperHelpForm::TStepperHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers)
    : GameHelpForm(parent, content(), std::move(translate), timers)
{
}
