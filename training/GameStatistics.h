#pragma once
// The overall statistics of the games in the settings record (the rows a game window shows without a
// person, kept in "Settings.ini"): what one game that ended with a result adds to them. The game
// controllers' end-of-game path calls it with what the game reports; a stopped game adds nothing.
// Pure code.
//
//   Chase           count + 1, result sum + the result
//   Maze            count + 1, best time of its size (10 x 10 small, 15 x 15 big) = the shorter one
//                   (0: none yet), donuts + the checkpoints eaten
//   Tennis          count + 1, best = the higher score, bricks smashed + the game's
//   Stepper         count + 1, best = the higher score, stars + the stars collected
//   Static Pattern  count + 1, result sum + the result, checkpoints + the targets hit
//
// A result counts as the card keeps it (truncated toward zero); one without a whole number counts the
// game but adds no result. Sums and counts stop at the largest 32-bit value.
class CQelSettings;

struct FinishedGame {
    enum class Kind { Chase, Maze, Tennis, Stepper, StaticPattern };
    Kind kind = Kind::Chase;
    double result = 0.0; // the training's result (Maze: seconds)
    bool bigMaze = false; // Maze: the 15 x 15 maze
    int tally = 0;        // Maze checkpoints eaten, Tennis bricks smashed, Stepper stars, Static targets hit
};

void CountFinishedGame(CQelSettings& settings, const FinishedGame& game);
