#include "training/forms/TStaticHelpForm.h"

// kelvo-translations: StaticHelpForm GoalLabel GoalStaticText ObjectsLabel PlayerLabel CheckpointLabel PositionStaticText

namespace {

const GameHelpForm::Content& content()
{
    static const GameHelpForm::Content c{
        TStaticHelpForm::kWindowName,
        {{"GoalStaticText",
          "In the Static Pattern Trainer, the goal is to lead the Player from target to target while staying "
          "on the track. You control the Player by leaning to the direction where you want to move.",
          132}},
        {
            {"Image1", "HelpStaticPlayer.svg", "PlayerLabel", "Player"},
            {"Image2", "HelpStaticCheckpoint.svg", "CheckpointLabel", "Checkpoint"},
        }};
    return c;
}

} // namespace

TStaticHelpForm::TStaticHelpForm(QWidget* parent) : GameHelpForm(parent, content()) {}

TStaticHelpForm::TStaticHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers)
    : GameHelpForm(parent, content(), std::move(translate), timers)
{
}
