#include "training/forms/TMazeHelpForm.h"

#include "training/MazePictures.h"

// kelvo-translations: MazeHelpForm GoalLabel GoalStaticText ObjectsLabel PlayerLabel CheackpointLabel ExitLabel PositionStaticText

namespace {

// The pictures the game draws: the ball facing right with its mouth open, a still checkpoint, the goal.
QImage player() { return MazePictures::Painted().balls[TMazeHelpForm::kPlayerPicture]; }
QImage checkpoint() { return MazePictures::Painted().checkpoints[0]; }
QImage exitDoor() { return MazePictures::Painted().goal[0]; }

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
            {"Image1", nullptr, "PlayerLabel", "Player", {}, &player},
            {"Image2", nullptr, "CheackpointLabel", "Checkpoint", {}, &checkpoint},
            {"Image3", nullptr, "ExitLabel", "Exit", {}, &exitDoor},
        }};
    return c;
}

} // namespace

TMazeHelpForm::TMazeHelpForm(QWidget* parent) : GameHelpForm(parent, content()) {}

TMazeHelpForm::TMazeHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers)
    : GameHelpForm(parent, content(), std::move(translate), timers)
{
}
