// The program's game factory: which controller each game of the menu and of the card builds (its window),
// with which from-card flags, and the card command of a weight measured from the card. The games run their
// real windows (offscreen) over the process-wide platform object on the simulated board (stepped clock),
// with the controllers' timers stepped by the test and a recorded card control.
#include "app/ShellServices.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "data/CQelPerson.h"
#include "data/CQelTraining.h"
#include "platform/CQelPlatform.h"
#include "platform/MainThreadHandoff.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"
#include "services/TextCtrl.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/CQelBMazeTrainerCtrl.h"
#include "training/CQelBStaticTrainerCtrl.h"
#include "training/CQelBStepperTrainerCtrl.h"
#include "training/CQelBTennisTrainerCtrl.h"
#include "training/CQelBWeightCtrl.h"
#include "training/TrainerDialogs.h"
#include "training/WeightViews.h"
#include "training/forms/TouchImage.h"
#include "tests/support/BoardFixture.h"
#include "tests/support/SimBoardWorld.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using namespace testsupport;

namespace {

TEST(ProgramGames, StartsEveryGameOfTheMenuAndTheCard)
{
    const std::unique_ptr<ShellGames> games = MakeProgramGames();
    for (ShellGame game : {ShellGame::Chase, ShellGame::Maze, ShellGame::Static, ShellGame::Tennis, ShellGame::Stepper,
                           ShellGame::Weight})
        EXPECT_TRUE(games->Available(game)) << int(game);
}

const auto* const kShutdown = ::testing::AddGlobalTestEnvironment(new PlatformShutdown);

// The card control as the games see it: a card in the reader, and the commands they set.
class RecordedCard final : public CardStatusSource, public CardCommandTarget {
public:
    int GetState() const override { return CS_CARD_IN_READER; }
    int GetError() const override { return CE_NONE; }
    void SetCardCommand(int command) override { commands.push_back(command); }
    std::vector<int> commands;
};

// What a game's window showed when it opened.
struct Opened {
    QString window;
    bool settingsPicture = false;
};

class ProgramGamesRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        TextCtrl::GetInstance().Load(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
        simBoardWorld().sim->setLoad(0.0, 0.0, 0.0); // the platform object is made on the simulated board first
        ASSERT_NE(CQelPlatform::GetInstance(), nullptr);
        ProgramGamesEnvironment environment;
        environment.cardStatus = &card;
        environment.cardCommands = &card;
        environment.timers = &timers;
        environment.clock = &simBoardWorld().clock;
        environment.messages = &messages;
        games = MakeProgramGames(environment);
    }

    // The card's exercise list holds one exercise of `kind`, the current one.
    static void PutExercise(int kind)
    {
        std::lock_guard<Mutex> lock(CardLock);
        Training exercise;
        exercise.Kind = kind;
        CardData.Exercises = {exercise};
        CardData.CurrentExercise = 0;
        CardData.Weight = 0.0f;
    }

    // Board clock and the controllers' timers on together, 10 ms at a time; the reader stores what arrived
    // before the timers fire.
    void Step()
    {
        simBoardWorld().clock.advance(10);
        ASSERT_TRUE(eventually([&] {
            simBoardWorld().handoff.drain();
            return ReaderCaughtUp(CQelPlatform::GetInstance()->GetConnection()->Data(), *simBoardWorld().sim);
        })) << "the reader did not store the board's samples";
        timers.advance(10);
    }

    // Runs the game; `inside` runs once in its window's modal loop, with that window, and closes it.
    void RunGame(ShellGame game, bool fromCard, const std::function<void(QWidget&)>& inside)
    {
        GameArguments arguments;
        arguments.person = person;
        arguments.fromCard = fromCard;
        CQelTraining training(nullptr); // as the launchers give it; none for the weight measurement
        arguments.training = game == ShellGame::Weight ? nullptr : &training;
        bool ran = false;
        QTimer driver;
        driver.setInterval(0);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (ran || !window)
                return;
            ran = true;
            driver.stop();
            inside(*window);
            if (auto* close = window->findChild<TouchImage*>(QStringLiteral("CloseImage")))
                close->touch();
            else
                window->close();
        });
        driver.start();
        games->Run(game, arguments);
        EXPECT_TRUE(ran) << "no window was shown";
    }

    Opened Open(ShellGame game, bool fromCard)
    {
        Opened opened;
        RunGame(game, fromCard, [&](QWidget& window) {
            opened.window = window.objectName();
            const auto* settings = window.findChild<QWidget*>(QStringLiteral("SettingsImage"));
            opened.settingsPicture = settings && settings->isVisible();
        });
        return opened;
    }

    RecordedCard card;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    std::shared_ptr<const CQelPerson> person = std::make_shared<CQelPerson>();
    std::unique_ptr<ShellGames> games;
};

// Every game builds its own controller; a game from the card takes the card's presets and hides the
// settings picture (the Stepper has no settings, the weight measurement no settings picture).
TEST_F(ProgramGamesRun, EachGameOpensItsWindowAndAGameFromTheCardHidesItsSettings)
{
    const struct {
        ShellGame game;
        int kind;
        const char* window;
        bool menuSettings; // the settings picture shows, from the menu
        bool cardSettings; // and from the card
    } cases[] = {
        {ShellGame::Chase, EXERCISE_CHASE, CQelBChaseTrainerCtrl::kWindowName, true, false},
        {ShellGame::Maze, EXERCISE_MAZE, CQelBMazeTrainerCtrl::kWindowName, true, false},
        {ShellGame::Static, EXERCISE_STATIC, CQelBStaticTrainerCtrl::kWindowName, true, false},
        {ShellGame::Tennis, EXERCISE_TENNIS, CQelBTennisTrainerCtrl::kWindowName, true, false},
        {ShellGame::Stepper, EXERCISE_STEPPER, CQelBStepperTrainerCtrl::kWindowName, false, false},
        {ShellGame::Weight, EXERCISE_WEIGHT, CQelBWeightCtrl::kWindowName, false, false},
    };
    for (const auto& c : cases) {
        for (bool fromCard : {false, true}) {
            SCOPED_TRACE(std::string(c.window) + (fromCard ? " from the card" : " from the menu"));
            PutExercise(c.kind);
            const Opened opened = Open(c.game, fromCard);
            EXPECT_EQ(opened.window, QString::fromLatin1(c.window));
            EXPECT_EQ(opened.settingsPicture, fromCard ? c.cardSettings : c.menuSettings);
            EXPECT_TRUE(card.commands.empty()) << "opening and closing a game writes nothing to the card";
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window is gone after the game";
        }
    }
}

// A weight measured from the card is written onto it (the weight command, the exercise marked done); from
// the menu nothing reaches the card.
TEST_F(ProgramGamesRun, AWeightFromTheCardSetsTheWeightCommand)
{
    for (bool fromCard : {false, true}) {
        SCOPED_TRACE(fromCard ? "from the card" : "from the menu");
        card.commands.clear();
        PutExercise(EXERCISE_WEIGHT);
        int results = 0;
        // The result window (modal inside the measurement) is closed as soon as it shows.
        QTimer closer;
        closer.setInterval(0);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (window && window->objectName() == QLatin1String(CQelBWeightCtrl::kResultWindowName)) {
                ++results;
                static_cast<QDialog*>(window)->done(1);
            }
        });
        closer.start();
        RunGame(ShellGame::Weight, fromCard, [&](QWidget& window) {
            simBoardWorld().sim->setLoad(72.6 * 9.8, 0.0, 0.0);
            auto* start = window.findChild<TouchImage*>(QStringLiteral("StartImage"));
            ASSERT_NE(start, nullptr);
            start->touch();
            ASSERT_TRUE(runUntil([&](int) { Step(); }, [&] { return results > 0; }, 30000)) << "no result";
        });
        closer.stop();
        simBoardWorld().sim->setLoad(0.0, 0.0, 0.0);
        EXPECT_EQ(results, 1);
        std::lock_guard<Mutex> lock(CardLock);
        if (fromCard) {
            EXPECT_EQ(card.commands, std::vector<int>{CARD_CMD_WRITE_WEIGHT});
            EXPECT_NEAR(CardData.Weight, 72.6, 0.5);
            EXPECT_EQ(CardData.Exercises[0].Done, 1);
            EXPECT_EQ(CardData.Exercises[0].HasResult, 1);
        } else {
            EXPECT_TRUE(card.commands.empty());
            EXPECT_EQ(CardData.Weight, 0.0f);
            EXPECT_EQ(CardData.Exercises[0].Done, 0);
        }
    }
}

} // namespace
