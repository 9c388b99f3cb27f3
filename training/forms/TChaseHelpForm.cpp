#include "training/forms/TChaseHelpForm.h"

// kelvo-translations: ChaseHelpForm GoalLabel Goal1StaticText Goal2StaticText ObjectsLabel CopLabel TargetLabel PositionStaticText

namespace {

const GameHelpForm::Content& content()
{
    static const GameHelpForm::Content c{
        TChaseHelpForm::kWindowName,
        {{"Goal1StaticText", nullptr, 110}, {"Goal2StaticText", nullptr, 110}},
        {
            {"Image1", "ChaseTrail.svg", "CopLabel", nullptr, QSize(120, 80)},
            {"Image2", "ChaseTarget.svg", "TargetLabel", nullptr},
        }};
    return c;
}

} // namespace

TChaseHelpForm::TChaseHelpForm(QWidget* owner, Translator translate, port::TimerFactory& timers)
    : GameHelpForm(owner, content(), std::move(translate), timers)
{
}
