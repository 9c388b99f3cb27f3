// What every game window shares, offscreen with the English texts: it covers the screen by the same rule
// (the stand-in for "maximised", held within its size limits) and none of its labels cuts its text, the
// top-scores rows with the game's statistics included; how each game's result windows word a result; a
// game that ends by itself leaves the window as a stop tap does, and its statistics counted, shown and saved
// at its end.
#include "tests/support/LabelFit.h"
#include "tests/support/PictureRig.h"
#include "tests/support/StatisticsFile.h"

#include "data/CQelTraining.h"
#include "port/WindowPlacement.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/CQelMazeCtrl.h"
#include "training/forms/TBaseTrainerForm.h"
#include "training/forms/TouchImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A game controller kept alive while its window is looked at.
struct Game {
    std::shared_ptr<CQelBBaseTrainerCtrl> controller;
    QWidget* window = nullptr;
};

template <class Ctrl, class... Args>
Game make(Args&&... args)
{
    auto ctrl = std::make_shared<Ctrl>(std::forward<Args>(args)...);
    QWidget* window = dynamic_cast<QWidget*>(ctrl->GameWindow());
    return Game{ctrl, window};
}

struct GameCase {
    const char* name;
    std::function<Game(TrainerEnvironment&)> build;
};

const GameCase kGames[] = {
    {"Chase", [](TrainerEnvironment& env) { return make<CQelBChaseTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, 0, env); }},
    {"Maze", [](TrainerEnvironment& env) { return make<CQelBMazeTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, env); }},
    {"Tennis", [](TrainerEnvironment& env) { return make<CQelBTennisTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, 0, env); }},
    {"Stepper", [](TrainerEnvironment& env) { return make<CQelBStepperTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, env); }},
};

const GameCase kStatic = {"Static Pattern", [](TrainerEnvironment& env) {
                              return make<CQelBStaticTrainerCtrl>(nullptr, nullptr, nullptr, nullptr, 0, env);
                          }};

} // namespace

TEST(GameWindows, CoverTheScreenAlikeAndShowEveryLabelWhole)
{
    PictureRig rig;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    for (const GameCase& c : kGames) {
        SCOPED_TRACE(c.name);
        const Game game = c.build(rig.env);
        ASSERT_NE(game.window, nullptr);
        EXPECT_EQ(game.window->geometry(),
                  port::fitWindow(screen->availableGeometry(), game.window->minimumSize(), game.window->maximumSize()));
        // The statistics rows are filled when the game is built: their texts ("Bricks smashed:") are there.
        const auto* firstRow = game.window->findChild<QLabel*>(QStringLiteral("Top1Label"));
        ASSERT_NE(firstRow, nullptr);
        EXPECT_NE(firstRow->text(), QStringLiteral("1."));
        EXPECT_EQ(clippedLabels(*game.window).join(QStringLiteral("; ")).toStdString(), "");
    }
}

TEST(GameWindows, TheClockCaptionNamesTheTimeWheneverTheClockCountsDown)
{
    // Before a game and after its reset the clock panel shows the countdown ("00:05"): its caption must
    // name the time, whatever a running game (Tennis: the balls left) shows there.
    PictureRig rig;
    std::vector<GameCase> games(std::begin(kGames), std::end(kGames));
    games.push_back(kStatic);
    for (const GameCase& c : games) {
        SCOPED_TRACE(c.name);
        const Game game = c.build(rig.env);
        ASSERT_NE(game.window, nullptr);
        const auto* caption = game.window->findChild<QLabel*>(QStringLiteral("TimeLabel"));
        const auto* clock = game.window->findChild<QLabel*>(QStringLiteral("timePanel"));
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(clock, nullptr);
        EXPECT_EQ(clock->text(), "00:05");
        EXPECT_EQ(caption->text(), "TIME");

        game.controller->SetRunning(true);
        game.controller->OnSample(40, 0, 0, true);
        ASSERT_NE(game.controller->GetForm(), nullptr);
        game.controller->GetForm()->ResetGame();
        EXPECT_EQ(clock->text(), "00:05");
        EXPECT_EQ(caption->text(), "TIME");
    }
}

TEST(GameWindows, TheResultWindowsWordAFinishedResultAsEachGameDoes)
{
    // A result of 27.6: Chase reads it as its result panel does, in both result windows (the card keeps
    // 27); the other games show a whole number, rounded for a free game and truncated for a card game, as
    // the card keeps it. (The Maze words its times as its clock does once a game has ended; the base's
    // tests hold that.)
    struct Row {
        const char* game;
        const char* free;
        const char* card;
    };
    const Row rows[] = {{"Chase", "27.6%", "27.6%"}, {"Maze", "28", "27"},    {"Tennis", "28", "27"},
                        {"Stepper", "28", "27"},     {"Static Pattern", "28", "27"}};
    PictureRig rig;
    std::vector<GameCase> games(std::begin(kGames), std::end(kGames));
    games.push_back(kStatic);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.game);
        const auto c = std::find_if(games.begin(), games.end(), [&](const GameCase& g) { return std::string(g.name) == row.game; });
        ASSERT_NE(c, games.end());
        const Game game = c->build(rig.env);
        ASSERT_NE(game.window, nullptr);
        CQelTraining training;
        QString free, card;
        QTimer::singleShot(0, game.window, [&] {
            training.SetResult(27.6f); // as a game's record holds a float result
            free = game.controller->ResultText(ResultRounding::Nearest);
            card = game.controller->ResultText(ResultRounding::TowardZero);
            game.controller->GetForm()->CloseWindow();
        });
        game.controller->Prepare(&training);
        EXPECT_EQ(free.toStdString(), row.free);
        EXPECT_EQ(card.toStdString(), row.card);
    }
}

namespace {

// One game played on the real windows, the settings record read from and written to a file.
struct PlayedGame {
    const char* name;
    std::function<std::shared_ptr<CQelBBaseTrainerCtrl>(TrainerEnvironment&, CQelBSettingsCtrl*)> build;
    // Plays from the end of the countdown until the game ends by itself (measurement time in ms from
    // `t`); changes `want` by what the game scored, as its panels showed it.
    std::function<void(CQelBBaseTrainerCtrl&, std::int32_t& t, OverallStatistics& want)> play;
    // The values of the statistics rows, from the top.
    std::function<std::vector<int>(const OverallStatistics&)> rows;
};

int average(int sum, int count) { return count > 0 ? sum / count : 0; }

// Steps the game with the centre of pressure at `at(t)` every 40 ms until it stops running (or a limit).
void stepUntilEnd(CQelBBaseTrainerCtrl& game, std::int32_t& t, std::int32_t limitMs,
                  const std::function<QPoint(std::int32_t)>& at)
{
    for (const std::int32_t end = t + limitMs; game.IsRunning() && t < end; t += 40) {
        const QPoint p = at(t);
        game.OnSample(t, p.x(), p.y(), true);
    }
}

const PlayedGame kPlayedGames[] = {
    {"Chase",
     [](TrainerEnvironment& env, CQelBSettingsCtrl* settings) {
         return std::make_shared<CQelBChaseTrainerCtrl>(nullptr, nullptr, settings, nullptr, 0, 0, env);
     },
     [](CQelBBaseTrainerCtrl& game, std::int32_t& t, OverallStatistics& want) {
         auto& chase = dynamic_cast<CQelBChaseTrainerCtrl&>(game);
         ChaseCourse::LastSecondStart() = 0;
         // On the target all the time: 100 %.
         stepUntilEnd(game, t, 200000, [&](std::int32_t now) {
             const TrackPoint p = chase.UpdateTarget(std::uint32_t(now));
             return QPoint(int(p.x), int(p.y));
         });
         want.chaseCount += 1, want.chaseSum += 100;
     },
     [](const OverallStatistics& s) { return std::vector<int>{s.chaseCount, average(s.chaseSum, s.chaseCount)}; }},
    {"Maze",
     [](TrainerEnvironment& env, CQelBSettingsCtrl* settings) {
         return std::make_shared<CQelBMazeTrainerCtrl>(nullptr, nullptr, settings, nullptr, 0, env);
     },
     [](CQelBBaseTrainerCtrl& game, std::int32_t& t, OverallStatistics& want) {
         auto& maze = dynamic_cast<CQelBMazeTrainerCtrl&>(game);
         CQelBMazeTrainerCtrl::LastSecondStamp() = 0;
         const std::vector<int> path = maze.Model().GetPath();
         const int n = maze.Model().GetMaze()->GetRows();
         ASSERT_EQ(n, 10);
         // No checkpoint in the goal's cell: all checkpoints are eaten on the way.
         ASSERT_NE(path.size() % 4, 0u);
         const auto lean = [](int d, int one, int two, int three) {
             const int a = std::min(std::abs(d), 3);
             const int v = a == 3 ? three : a == 2 ? two : a == 1 ? one : 0;
             return d < 0 ? -v : v;
         };
         for (std::size_t k = 1; k < path.size() && game.IsRunning(); ++k) {
             const QPoint target = maze.Model().CellOrigin(path[k]) +
                                   QPoint(maze.Model().GetColumnWidth(path[k] % n) / 2 - 18,
                                          maze.Model().GetRowHeight(path[k] / n) / 2 - 16);
             for (int guard = 0; guard < 300 && game.IsRunning(); ++guard, t += 40) {
                 const QPoint d = target - maze.BallPosition();
                 if (std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1)
                     break;
                 game.OnSample(t, lean(d.x(), 40, 60, 85), -lean(d.y(), 30, 50, 75), true);
             }
         }
         ASSERT_FALSE(game.IsRunning()) << "the goal was not reached";
         const int seconds = maze.ElapsedSeconds();
         ASSERT_GT(seconds, 0);
         want.mazeCount += 1;
         want.mazeBestSmall = std::min(want.mazeBestSmall, seconds);
         want.mazeDonuts += int(path.size() - 1) / 4;
     },
     [](const OverallStatistics& s) { return std::vector<int>{s.mazeCount, s.mazeBestSmall, s.mazeBestBig, s.mazeDonuts}; }},
    {"Tennis",
     [](TrainerEnvironment& env, CQelBSettingsCtrl* settings) {
         return std::make_shared<CQelBTennisTrainerCtrl>(nullptr, nullptr, settings, nullptr, 0, 0, env);
     },
     [](CQelBBaseTrainerCtrl& game, std::int32_t& t, OverallStatistics& want) {
         TennisCourt& court = dynamic_cast<CQelBTennisTrainerCtrl&>(game).Court();
         // One brick (10 points with the large bat and the slow ball), then the last ball lost.
         court.SetServing(false);
         court.SetBall(440, 274, 0, -3);
         game.OnSample(t, 0, 0, true);
         ASSERT_EQ(court.Score(), 10);
         court.SetLives(0);
         court.SetBall(700, 679, 0, 3);
         stepUntilEnd(game, t += 40, 4000, [](std::int32_t) { return QPoint(0, 0); });
         want.tennisCount += 1, want.tennisBest = std::max(want.tennisBest, 10), want.tennisSmash += 1;
     },
     [](const OverallStatistics& s) { return std::vector<int>{s.tennisCount, s.tennisBest, s.tennisSmash}; }},
    {"Stepper",
     [](TrainerEnvironment& env, CQelBSettingsCtrl* settings) {
         return std::make_shared<CQelBStepperTrainerCtrl>(nullptr, nullptr, settings, nullptr, 0, env);
     },
     [](CQelBBaseTrainerCtrl& game, std::int32_t& t, OverallStatistics& want) {
         const StepperGame& stepper = dynamic_cast<CQelBStepperTrainerCtrl&>(game).Game();
         StepperGame::LastSecondStamp() = 0;
         // Every star of the first 10 s, then standing in the middle until the clock runs out.
         static const QPoint corners[] = {{-100, 100}, {100, 100}, {-100, -100}, {100, -100}};
         const std::int32_t start = t;
         stepUntilEnd(game, t, 10000, [&](std::int32_t) {
             const int target = stepper.Target();
             return target >= 0 && target < 4 ? corners[target] : QPoint(0, 0);
         });
         const int points = stepper.Points();
         ASSERT_GE(points, 3);
         stepUntilEnd(game, t, 70000, [](std::int32_t) { return QPoint(0, 0); });
         ASSERT_GE(t - start, 60000);
         want.stepperCount += 1, want.stepperBest = std::max(want.stepperBest, points), want.stepperStars += points;
     },
     [](const OverallStatistics& s) { return std::vector<int>{s.stepperCount, s.stepperBest, s.stepperStars}; }},
    {"Static Pattern",
     [](TrainerEnvironment& env, CQelBSettingsCtrl* settings) {
         return std::make_shared<CQelBStaticTrainerCtrl>(nullptr, nullptr, settings, nullptr, 0, env);
     },
     [](CQelBBaseTrainerCtrl& game, std::int32_t& t, OverallStatistics& want) {
         const StaticPattern& pattern = dynamic_cast<CQelBStaticTrainerCtrl&>(game).Game();
         StaticPattern::LastSecondStamp() = 0;
         // The square traced whole: four targets hit with full accuracy (400), then still to the end.
         const QPoint leans[] = {{70, 0}, {0, -70}, {-70, 0}, {0, 70}};
         for (const QPoint& lean : leans)
             for (int i = 0; i < 75; ++i, t += 20)
                 game.OnSample(t, lean.x(), lean.y(), true);
         ASSERT_EQ(pattern.Hits(), 4);
         ASSERT_DOUBLE_EQ(pattern.Result(), 400.0);
         stepUntilEnd(game, t, 70000, [](std::int32_t) { return QPoint(0, 0); });
         want.staticCount += 1, want.staticSum += 400, want.staticCheckpoints += 4;
     },
     [](const OverallStatistics& s) {
         return std::vector<int>{s.staticCount, average(s.staticSum, s.staticCount), s.staticCheckpoints};
     }},
};

class PlayedGames : public ::testing::Test {
protected:
    template <class T>
    static T* child(const QWidget& window, const char* name)
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    // A tap on the start picture, and the countdown run until the game is running.
    void startGame(TBaseTrainerForm& window, CQelBBaseTrainerCtrl& game)
    {
        child<TouchImage>(window, "StartImage")->touch();
        for (int tick = 0; tick < 80 && !game.IsRunning(); ++tick)
            m_rig.timers.advance(TBaseTrainerForm::kPrepareIntervalMs);
        ASSERT_TRUE(game.IsRunning());
        ASSERT_EQ(child<QLabel>(window, "StartLabel")->text(), "STOP");
    }
    static std::vector<int> shownRows(const QWidget& window, std::size_t count)
    {
        std::vector<int> values;
        for (std::size_t row = 1; row <= count; ++row)
            values.push_back(child<QLabel>(window, ("Score" + std::to_string(row) + "Label").c_str())->text().toInt());
        return values;
    }

    PictureRig m_rig;
    StatisticsFolder m_folder;
};

TEST_F(PlayedGames, AGameThatEndsByItselfLeavesTheStartPictureReadyForTheNextOne)
{
    for (const PlayedGame& c : kPlayedGames) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_folder.writeUsed());
        auto settings = m_folder.open(&m_rig.messages);
        auto game = c.build(m_rig.env, settings.get());
        auto* window = dynamic_cast<TBaseTrainerForm*>(game->GetForm());
        ASSERT_NE(window, nullptr);
        startGame(*window, *game);
        EXPECT_FALSE(child<TouchImage>(*window, "HelpImage")->isEnabled());
        EXPECT_FALSE(child<TouchImage>(*window, "SettingsImage")->isEnabled());

        std::int32_t t = 40;
        OverallStatistics want = UsedStatistics();
        c.play(*game, t, want);
        ASSERT_FALSE(game->IsRunning());

        // As after a stop: "START", help and settings open, and one tap starts the next countdown.
        EXPECT_EQ(child<QLabel>(*window, "StartLabel")->text(), "START");
        EXPECT_TRUE(child<TouchImage>(*window, "HelpImage")->isEnabled());
        EXPECT_TRUE(child<TouchImage>(*window, "SettingsImage")->isEnabled());
        EXPECT_FALSE(window->IsCountingDown());
        child<TouchImage>(*window, "StartImage")->touch();
        EXPECT_TRUE(window->IsCountingDown());
        EXPECT_EQ(child<QLabel>(*window, "StartLabel")->text(), "STOP");
    }
}

TEST_F(PlayedGames, AFinishedGameIsCountedShownAndSavedAStoppedOneIsNot)
{
    for (const PlayedGame& c : kPlayedGames) {
        for (const bool finished : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (finished ? ", finished" : ", stopped"));
            ASSERT_TRUE(m_folder.writeUsed());
            auto settings = m_folder.open(&m_rig.messages);
            auto game = c.build(m_rig.env, settings.get());
            auto* window = dynamic_cast<TBaseTrainerForm*>(game->GetForm());
            ASSERT_NE(window, nullptr);
            const std::vector<int> rowsBefore = c.rows(UsedStatistics());
            EXPECT_EQ(shownRows(*window, rowsBefore.size()), rowsBefore);

            startGame(*window, *game);
            std::int32_t t = 40;
            OverallStatistics want = UsedStatistics();
            if (finished) {
                c.play(*game, t, want);
            } else {
                for (int i = 0; i < 50; ++i, t += 40)
                    game->OnSample(t, 60, 60, true);
                child<TouchImage>(*window, "StartImage")->touch(); // stop
            }
            ASSERT_FALSE(game->IsRunning());

            EXPECT_EQ(OverallStatistics::Of(m_folder.record), want);
            EXPECT_EQ(shownRows(*window, rowsBefore.size()), c.rows(want));
            // Saved when the game ended, the window still open; a stopped game left the file as it was.
            EXPECT_EQ(m_folder.text().toStdString(), want.IniText().toStdString());
            game.reset();
            EXPECT_EQ(m_folder.text(), want.IniText());
        }
    }
}

} // namespace
