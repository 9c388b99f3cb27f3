#include "training/forms/TStaticHelpForm.h"

#include "training/StaticPattern.h"
#include "training/StaticPictures.h"

// kelvo-translations: StaticHelpForm GoalLabel GoalStaticText ObjectsLabel PlayerLabel CheckpointLabel PositionStaticText

namespace {

// The pictures the game draws: the figure as a game starts, and a target's first blink frame.
QImage player() { return StaticPictures::Figure(StaticPattern::kStartPicture); }
QImage target() { return StaticPictures::Target(0); }

const GameHelpForm::Content& content()
{
    static const GameHelpForm::Content c{
        TStaticHelpForm::kWindowName,
        {{"GoalStaticText",
          "In the Static Pattern Trainer, the goal is to lead the Player from target to target while staying "
          "on the track. You control the Player by leaning to the direction where you want to move.",
          132}},
        {
            {"Image1", nullptr, "PlayerLabel", "Player", {}, &player},
            {"Image2", nullptr, "CheckpointLabel", "Checkpoint", {}, &target},
        }};
    return c;
}

} // namespace

TStaticHelpForm::TStaticHelpForm(QWidget* parent) : GameHelpForm(parent, content()) {}

TStaticHelpForm::TStaticHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers)
    : GameHelpForm(parent, content(), std::move(translate), timers)
{
}
