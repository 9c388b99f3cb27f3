#pragma once
// How the exercise list starts a card's exercise: the application controller's launchers, which the
// application implements. Each returns when the game or measurement window has closed; a kind whose game
// the build does not have answers with the notice the main menu gives.
class ExerciseLauncher {
public:
    virtual ~ExerciseLauncher() = default;
    virtual void StartMaze(bool fromCard) = 0;
    virtual void StartChase(bool fromCard) = 0;
    virtual void StartStatic(bool fromCard) = 0;
    virtual void StartTennis(bool fromCard) = 0;
    virtual void StartStepper(bool fromCard) = 0;
    virtual void StartWeight(bool fromCard) = 0;
};
