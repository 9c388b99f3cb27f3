/*
 * Adds one finished game to the overall statistics in the settings record. Each kind reads its
 * current counters and bests, merges in the game's card result and tally, and writes them back
 * through that kind's single setter.
 */
#include "training/GameStatistics.h"

#include "services/CQelSettings.h"
#include "training/ResultText.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace {

// Adds in 64 bits and clamps to the int range, so a counter at INT_MAX stays there instead of
// wrapping round.
int Plus(int sum, std::int64_t add)
{
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t(sum) + add, INT_MIN, INT_MAX));
}

// A missing result leaves the best as it was. With a stored best of 0, a negative score never
// replaces it.
int Higher(int best, const std::optional<std::int32_t>& result)
{
    return result ? std::max(best, int(*result)) : best;
}

// A time of 0 stands for "none yet", so only a positive time can be a best time.
int Shorter(int best, const std::optional<std::int32_t>& result)
{
    if (!result || *result <= 0)
        return best;
    // Example: best 0 and a result of 42 give 42; best 42 and a result of 37 give 37.
    return best <= 0 ? int(*result) : std::min(best, int(*result));
}

} // namespace

void CountFinishedGame(CQelSettings& s, const FinishedGame& game)
{
    const std::optional<std::int32_t> result = CardResult(game.result);
    const std::int64_t addResult = result ? *result : 0;
    switch (game.kind) {
    case FinishedGame::Kind::Chase:
        s.SetChaseStatistics(Plus(s.GetChaseCounter(), 1), Plus(s.GetChaseAverage(), addResult));
        break;
    case FinishedGame::Kind::Maze:
        // Only the best of the size just played is merged; the other size's best is written back
        // unchanged.
        s.SetMazeStatistics(Plus(s.GetMazeCounter(), 1),
                            game.bigMaze ? s.GetMazeBestSmall() : Shorter(s.GetMazeBestSmall(), result),
                            game.bigMaze ? Shorter(s.GetMazeBestBig(), result) : s.GetMazeBestBig(),
                            Plus(s.GetMazeDonuts(), game.tally));
        break;
    case FinishedGame::Kind::Tennis:
        s.SetTennisStatistics(Plus(s.GetTennisCounter(), 1), Higher(s.GetTennisBest(), result),
                              Plus(s.GetTennisSmash(), game.tally));
        break;
    case FinishedGame::Kind::Stepper:
        s.SetStepperStatistics(Plus(s.GetStepperCounter(), 1), Higher(s.GetStepperBest(), result),
                               Plus(s.GetStepperStars(), game.tally));
        break;
    case FinishedGame::Kind::StaticPattern:
        s.SetStaticStatistics(Plus(s.GetStaticCounter(), 1), Plus(s.GetStaticAverage(), addResult),
                              Plus(s.GetStaticCheckpoints(), game.tally));
        break;
    }
}
