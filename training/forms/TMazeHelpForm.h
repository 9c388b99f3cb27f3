#pragma once
// The help window of the Maze game: the goal, the player, the checkpoints and the exit, and the balance cross.
// Shown modally from the game window's help picture: TXxxHelpForm(gameWindow).exec().
#include "training/forms/GameHelpForm.h"

class TMazeHelpForm : public GameHelpForm {
    Q_OBJECT
public:
    static constexpr const char* kWindowName = "MazeHelpForm";
    // The ball picture shown as the player (facing right, mouth open).
    static constexpr int kPlayerPicture = 7;

    explicit TMazeHelpForm(QWidget* parent);
    // With another translation source and timers (tests).
    TMazeHelpForm(QWidget* parent, Translator translate, port::TimerFactory& timers = port::qtTimerFactory());
};
