// The program's game factory: the games it can start from the menu and from the card.
#include "app/ShellServices.h"

#include <gtest/gtest.h>

TEST(ProgramGames, StartsChaseAndMaze)
{
    const std::unique_ptr<ShellGames> games = MakeProgramGames();
    for (ShellGame game : {ShellGame::Chase, ShellGame::Maze})
        EXPECT_TRUE(games->Available(game)) << int(game);
}

TEST(ProgramGames, StartsEveryGameOfTheMenuAndTheCard)
{
    const std::unique_ptr<ShellGames> games = MakeProgramGames();
    for (ShellGame game : {ShellGame::Chase, ShellGame::Maze, ShellGame::Static, ShellGame::Tennis, ShellGame::Stepper,
                           ShellGame::Weight})
        EXPECT_TRUE(games->Available(game)) << int(game);
}
