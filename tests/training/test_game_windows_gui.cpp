// What every game window shares, offscreen with the English texts: it covers the screen by the same rule
// (the stand-in for "maximised", held within its size limits) and none of its labels cuts its text, the
// top-scores rows with the game's statistics included.
#include "tests/support/LabelFit.h"
#include "tests/support/PictureRig.h"

#include "port/WindowPlacement.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <functional>
#include <iterator>
#include <memory>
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
