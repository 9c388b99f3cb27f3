#include "training/forms/TMazeHelpForm.h"

// kelvo-translations: MazeHelpForm GoalLabel GoalStaticText ObjectsLabel PlayerLabel CheackpointLabel ExitLabel PositionStaticText

namespace {

const GameHelpForm::Content& content()
{
    static const GameHelpForm::Content c{
        TMazeHelpForm::kWindowName,
        {{"GoalStaticText",
          "In the Maze Trainer, the goal is to lead the Player to the Exit as fast as possible. You control "
          "the Player by leaning to the direction where you want to move. Checkpoints can be used to help to "
          "determine the route to the Exit.",
          132}},
        {
            {"Image1", "HelpMazePlayer.svg", "PlayerLabel", "Player"},
            {"Image2", "HelpMazeCheckpoint.svg", "CheackpointLabel", "Checkpoint"},
            {"Image3", "HelpMazeExit.svg", "ExitLabel", "Exit"},
        }};
    return c;
}

} // namespace

TMazeHelpForm::TMazeHelpForm(QWidget* parent) : GameHelpForm(parent, content()) {}

TMazeHelpForm::TMazeHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers)
    : GameHelpForm(parent, content(), std::move(translate), timers)
{
}
