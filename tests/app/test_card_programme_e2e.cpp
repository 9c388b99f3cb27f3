// The card's exercise programme end to end: a private pcscd with the vsmartcard reader driver and the
// project's virtual card, the process-wide card control and card thread with the program's observers, the
// application controller at the main menu, the real exercise list and the real Chase game on the simulated
// board (manual clock and timers). A card holding a Chase and a Weight exercise is put in; the list opens;
// Chase runs to its end with the card's speed and duration; the list shows it completed and offers the
// write picture; closing it writes the result onto the card. Pulled before the list closes, the card gets
// nothing and the list does not hang.
#include "app/CMainCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/CardControl.h"
#include "card/CardStatusWindow.h"
#include "card/CQelExerciseListCtrl.h"
#include "card/forms/CardWindows.h"
#include "card/forms/TExerciseListForm.h"
#include "data/CQelTraining.h"
#include "port/MainThreadInvoker.h"
#include "port/Pcsc.h"
#include "services/BeepThread.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"
#include "training/CQelBChaseTrainerCtrl.h"
#include "training/ChaseCourse.h"
#include "training/CountdownModel.h"
#include "training/forms/TBaseTrainerForm.h"
#include "training/forms/TouchImage.h"
#include "tests/support/CardImageBuilder.h"
#include "tests/support/CardReports.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/PrivatePcscd.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/SimBoardPlatform.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/VirtualCard.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using testsupport::CardImageBuilder;
using testsupport::PrivatePcscd;
using testsupport::VirtualCard;
using testsupport::VirtualCardChip;
using Report = std::pair<int, int>; // (state, error)

namespace {

// The card's Chase: p[0] extra, p[1] duration in seconds, p[2] unused, p[3] speed, p[4] course, p[5] size.
constexpr int kChaseSeconds = 120;      // not the default 60 s
constexpr int kChaseSpeed = 0;          // Fast, not the default Medium
constexpr int kChaseCourse = 0;         // Circle
constexpr int kChaseSize = 2;           // Large
constexpr int kChaseEntry = 0;

CardImageBuilder programmeCard()
{
    return CardImageBuilder()
        .name("Anna Berg")
        .code("00042")
        .height(171)
        .entry({.kind = 2, .parameters = {7, kChaseSeconds, 0, kChaseSpeed, kChaseCourse, kChaseSize}})
        .entry({.kind = 5});
}

QString listText(const char* key)
{
    return TextCtrl::GetInstance().GetText(QString::fromLatin1(CQelExerciseListCtrl::kWindowName), QLatin1String(key));
}

// Runs `action` on the modal window of type T as soon as it is the active modal window, from inside the
// event loop that shows it. It looks at every turn of an event loop while `owner` lives; after two minutes
// it gives up (a safety net only: the test's own bounded waits fail first).
template <class T>
void onModal(std::weak_ptr<const void> owner, std::function<void(T&)> action,
             std::chrono::steady_clock::time_point giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2))
{
    QTimer::singleShot(0, [owner = std::move(owner), action = std::move(action), giveUp]() mutable {
        if (owner.expired())
            return;
        if (auto* window = dynamic_cast<T*>(QApplication::activeModalWidget()))
            action(*window);
        else if (std::chrono::steady_clock::now() < giveUp)
            onModal<T>(std::move(owner), std::move(action), giveUp);
    });
}

// The card thread as the game sees it: the process-wide card control.
class ControlCardStatus final : public CardStatusSource {
public:
    int GetState() const override { return CardControl::GetInstance().GetState(); }
    int GetError() const override { return CardControl::GetInstance().GetError(); }
};

// The games of the launchers: the real Chase controller and windows over the simulated board, stepped by
// manual timers. The person stands on the target all game long. Other kinds are not played here.
class SimulatedGames final : public ShellGames {
public:
    bool Available(ShellGame game) override { return game == ShellGame::Chase; }

    void Run(ShellGame game, const GameArguments& a) override
    {
        runs.push_back(game);
        if (game != ShellGame::Chase)
            return;
        TrainerEnvironment environment;
        environment.platform = &platform;
        environment.dialogs = &dialogs;
        environment.card = &card;
        environment.timers = &timers;
        environment.clock = &clock;
        environment.messages = &messages;
        environment.arguments = QStringList{QStringLiteral("kelvo")};
        const std::uint8_t fromCard = a.fromCard ? 1 : 0;
        CQelBChaseTrainerCtrl chase(a.dataManager, a.person, a.settingsCtrl, a.beepThread, fromCard, fromCard,
                                    environment);
        personName = a.person ? a.person->GetFirstName() : QString();
        personHeight = a.person ? a.person->GetHeight() : 0;
        speedChoice = chase.SpeedChoice();
        durationChoice = chase.DurationChoice();
        const auto running = std::make_shared<int>(0); // the watcher ends with this game
        onModal<TBaseTrainerForm>(running, [this, &chase](TBaseTrainerForm& window) { Play(chase, window); });
        chase.Prepare(a.training);
        if (a.training) {
            trainingDuration = a.training->GetDuration();
            trainingSpeed = a.training->GetSpeed();
        }
    }

    // Touches start, then steps the board and the timers 30 ms at a time until the game window closes.
    void Play(CQelBChaseTrainerCtrl& chase, TBaseTrainerForm& window)
    {
        window.findChild<TouchImage*>(QStringLiteral("StartImage"))->touch();
        int starts = platform.starts;
        std::int64_t measuredFrom = timers.now();
        constexpr int kLimitMs = (kChaseSeconds + 60) * 1000;
        for (int t = 0; t < kLimitMs && window.isVisible(); t += 30) {
            if (platform.starts != starts) {
                starts = platform.starts;
                measuredFrom = timers.now();
            }
            const auto elapsed = static_cast<std::uint32_t>(timers.now() + 30 - measuredFrom);
            const TrackPoint target = chase.UpdateTarget(elapsed);
            platform.stand(700.0, target.x, target.y);
            platform.elapsed = elapsed;
            if (chase.IsRunning())
                lastGameMs = elapsed;
            timers.advance(30);
        }
        windowClosed = !window.isVisible();
    }

    testsupport::SimBoardPlatform platform;
    testsupport::RecordingDialogs dialogs;
    ControlCardStatus card;
    testsupport::ManualClock clock;
    testsupport::ManualTimerFactory timers{&clock};
    testsupport::RecordingMessageSink messages;

    std::vector<ShellGame> runs;
    QString personName;
    int personHeight = 0;
    int speedChoice = -1, durationChoice = -1;
    bool windowClosed = false;
    std::uint32_t lastGameMs = 0;
    int trainingDuration = 0;
    QString trainingSpeed;
};

class MenuLabel final : public MenuView {
public:
    void SetCardLogText(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;
};

class PassingPlatform final : public ShellPlatform {
public:
    bool BringUp() override { return true; }
};

// The main window: the menu panel, the program's three card observers, every card report passed on to the
// controller (and recorded), error windows recorded.
class TestMainWindow final : public ShellWindow, public CardStatusWindow {
public:
    std::unique_ptr<SplashView> CreateSplash(SplashHost&) override { return nullptr; }
    std::unique_ptr<MenuView> CreateMenu(MenuHost&) override
    {
        auto menu = std::make_unique<MenuLabel>();
        this->menu = menu.get();
        return menu;
    }
    void AttachCardObservers() override
    {
        CardControl& control = CardControl::GetInstance();
        ::AttachCardObservers(control, [this]() -> CardStatusWindow* { return this; });
        if (control.GetError() == CE_NONE)
            control.Resume();
    }
    std::optional<QString> AskPassword() override { return std::nullopt; }
    void ShowErrorWindow(const QString& text) override { errors.push_back(text); }
    void QuitApplication() override {}

    void OnCardStatusMessage(int error, int state) override
    {
        reports.push_back({state, error});
        if (onReport)
            onReport({state, error});
        if (controller)
            controller->OnCardStatus(error, state);
    }

    bool seen(Report r) const { return std::find(reports.begin(), reports.end(), r) != reports.end(); }
    std::vector<Report> after(Report r) const
    {
        auto at = std::find(reports.begin(), reports.end(), r);
        return at == reports.end() ? std::vector<Report>{} : std::vector<Report>(at + 1, reports.end());
    }

    CMainCtrl* controller = nullptr;
    MenuLabel* menu = nullptr;
    std::vector<Report> reports;
    std::function<void(const Report&)> onReport;
    std::vector<QString> errors;
};

// What one opening of the list showed.
struct ListSeen {
    QStringList names, states;
    QStringList statesAfterChase;
    bool writeShown = false, closeHidden = false;
};

class CardProgrammeE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string reason = PrivatePcscd::enterPrivateNamespace(); !reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(testsupport::loadEnglishTexts());
        ASSERT_EQ(daemon.start(true), "");
        // Process-wide game stamps start afresh with the manual clock of this test.
        FrameGate::Shared() = FrameGate{};
        CountdownModel::SharedAccumulator() = 0;
        ChaseCourse::LastSecondStart() = 0;

        ShellEnvironment environment;
        environment.platform = &platform;
        environment.games = &games;
        environment.clock = &clock;
        environment.messages = &messages;
        environment.settings = &settings;
        environment.settingsOptions.folder = dir.path();
        environment.settingsOptions.messages = &messages;
        environment.makeSoundThread = [this](CQelSettings& s) {
            return std::make_unique<BeepThread>(s, dir.path(), [](const std::string&, const std::atomic<bool>&) {});
        };
        // The card thread, the card record and the exercise list are the program's own.
        controller = std::make_unique<CMainCtrl>(window, std::move(environment));
        window.controller = controller.get();
        settings.SetDatabaseConnection(false); // every card person is built from the card
        settings.SetSounds(false);
        controller->ShowPanel(1);
        ASSERT_FALSE(controller->Initialize()); // no database; the platform passes; the card thread starts
        ASSERT_TRUE(drainUntil([&] { return window.seen({CS_NO_CARD, CE_NONE}); })) << daemon.log();
    }

    void TearDown() override
    {
        window.controller = nullptr;
        controller.reset();
        CardControl::Shutdown();
        vcard.remove();
        daemon.stop();
        std::lock_guard<Mutex> lock(CardLock);
        CardData.Exercises.clear();
        CardData.CurrentExercise = 0;
    }

    bool drainUntil(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return port::MainThreadInvoker::instance().waitWhileDraining(done, timeoutMs);
    }

    // Arms the script of the list: the first opening starts the selected row (Chase), looks at the rows,
    // runs `beforeClose` and closes the list; a later opening is closed at once.
    void scriptList(std::function<void()> beforeClose)
    {
        onModal<TExerciseListForm>(alive, [this, beforeClose](TExerciseListForm& list) {
            ++openings;
            if (openings == 1) {
                QTableWidget* grid = list.Grid();
                for (int row = 0; row < grid->rowCount(); ++row) {
                    seen.names << grid->item(row, 0)->text();
                    seen.states << grid->item(row, 1)->text();
                }
                list.StartImageClick(); // row 0, Chase: runs until the game window closes
                for (int row = 0; row < grid->rowCount(); ++row)
                    seen.statesAfterChase << grid->item(row, 1)->text();
                seen.writeShown = list.WriteImage()->isVisible() && list.WriteLabel()->isVisible();
                seen.closeHidden = list.CloseImage()->isHidden() && list.CloseLabel()->isHidden();
                QDir().mkpath(QStringLiteral(KELVO_BINARY_DIR "/screenshots"));
                list.grab().save(QStringLiteral(KELVO_BINARY_DIR "/screenshots/exercise-list-after-chase.png"));
                if (beforeClose)
                    beforeClose();
            }
            list.CloseImageClick();
            scriptList(nullptr); // a later opening of the list
        });
    }

    void expectChasePlayedWithTheCardsChoices()
    {
        EXPECT_EQ(games.runs, std::vector<ShellGame>{ShellGame::Chase});
        EXPECT_EQ(games.personName, QStringLiteral("Anna Berg")) << "the person built from the card's header";
        EXPECT_EQ(games.personHeight, 171);
        EXPECT_EQ(games.speedChoice, kChaseSpeed);
        EXPECT_EQ(games.durationChoice, 1); // 120 s
        EXPECT_TRUE(games.windowClosed) << "the card game closes its window at its end";
        EXPECT_EQ(games.trainingDuration, kChaseSeconds);
        EXPECT_EQ(games.trainingSpeed, QStringLiteral("Fast"));
        EXPECT_GE(games.lastGameMs, std::uint32_t(kChaseSeconds * 1000 - 30));
        EXPECT_LE(games.lastGameMs, std::uint32_t(kChaseSeconds * 1000 + 60));
        EXPECT_EQ(games.dialogs.cardResults, 1);
        EXPECT_EQ(seen.names, (QStringList{listText("_Chase"), listText("_Weight_Measurement")}));
        EXPECT_EQ(seen.states, (QStringList{listText("_Not_Performed"), listText("_Not_Performed")}));
        EXPECT_EQ(seen.statesAfterChase, (QStringList{listText("_Completed"), listText("_Not_Performed")}));
        EXPECT_TRUE(seen.writeShown);
        EXPECT_TRUE(seen.closeHidden);
    }

    QTemporaryDir dir;
    PrivatePcscd daemon;
    const CardImageBuilder card = programmeCard();
    const std::vector<std::uint8_t> image = card.build();
    VirtualCard vcard{image};
    CQelSettings settings;
    PassingPlatform platform;
    SimulatedGames games;
    testsupport::ManualClock clock;
    testsupport::RecordingMessageSink messages;
    TestMainWindow window;
    std::unique_ptr<CMainCtrl> controller;
    int openings = 0;
    ListSeen seen;
    // The list's watchers end with the test.
    const std::shared_ptr<const int> alive = std::make_shared<const int>(0);
};

TEST_F(CardProgrammeE2e, ChaseFromTheCardsListRunsToItsEndAndItsResultIsWrittenOntoTheCard)
{
    scriptList(nullptr);
    ASSERT_TRUE(vcard.insert());
    ASSERT_TRUE(drainUntil([&] { return window.seen({CS_WRITE_OK, CE_NONE}) || window.seen({CS_WRITE_FAILED, CE_NONE}); }))
        << testsupport::reportText(window.reports);

    EXPECT_EQ(openings, 1);
    expectChasePlayedWithTheCardsChoices();
    const std::vector<Report> write = {{CS_WRITING, CE_NONE}, {CS_WRITE_OK, CE_NONE}};
    const std::vector<Report> rest = window.after({CS_CARD_IN_READER, CE_NONE});
    ASSERT_GE(rest.size(), 2u) << testsupport::reportText(window.reports);
    EXPECT_EQ(std::vector<Report>(rest.begin(), rest.begin() + 2), write);

    // The result (all game long on the target: 100 %) in the entry's slot, the entry marked written and
    // done, and every other byte as it was (no weight was measured).
    {
        std::lock_guard<Mutex> lock(CardLock);
        ASSERT_EQ(CardData.Exercises.size(), 2u);
        EXPECT_EQ(CardData.Exercises[0].Result, 100);
    }
    const std::vector<std::uint8_t> written = vcard.chip().memory();
    EXPECT_EQ(written, card.withResult(image, kChaseEntry, 100));
    const int slot = card.resultOffset(kChaseEntry);
    EXPECT_EQ((std::vector<std::uint8_t>(written.begin() + slot, written.begin() + slot + 4)),
              (std::vector<std::uint8_t>{100, 0, 0, 0}));
    EXPECT_EQ(written[std::size_t(CardImageBuilder::entryOffset(kChaseEntry) + 56)], 1);
    EXPECT_EQ(written[std::size_t(CardImageBuilder::entryOffset(kChaseEntry) + 57)], 2);
    EXPECT_TRUE(window.errors.empty());
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_NE(window.menu, nullptr);
    ASSERT_FALSE(window.menu->texts.empty());
    EXPECT_EQ(window.menu->texts.front(),
              TextCtrl::GetInstance().GetText(QStringLiteral("MainMenuForm"), QStringLiteral("_ExerciseListClosed")));
}

TEST_F(CardProgrammeE2e, ACardPulledBeforeTheListClosesGetsNothingAndTheFailedWriteIsShown)
{
    scriptList([&] {
        vcard.remove();
        // The card thread waits inside the report that opened the list; it sees the empty reader only when
        // the list has closed.
        EXPECT_TRUE(PrivatePcscd::readerShows(SCARD_STATE_EMPTY));
    });
    ASSERT_TRUE(vcard.insert());
    ASSERT_TRUE(drainUntil([&] {
        const std::vector<Report> rest = window.after({CS_WRITE_FAILED, CE_NONE});
        return std::find(rest.begin(), rest.end(), Report{CS_NO_CARD, CE_NONE}) != rest.end();
    }))
        << testsupport::reportText(window.reports);

    EXPECT_EQ(openings, 1);
    expectChasePlayedWithTheCardsChoices();
    const std::vector<Report> expected = {{CS_WRITING, CE_NONE}, {CS_WRITE_FAILED, CE_NONE}, {CS_NO_CARD, CE_NONE}};
    const std::vector<Report> rest = window.after({CS_CARD_IN_READER, CE_NONE});
    ASSERT_GE(rest.size(), 3u) << testsupport::reportText(window.reports);
    EXPECT_EQ(std::vector<Report>(rest.begin(), rest.begin() + 3), expected);
    EXPECT_EQ(vcard.chip().commandCount(VirtualCardChip::kWrite), 0u);
    EXPECT_EQ(vcard.chip().memory(), image);
    EXPECT_EQ(window.errors, std::vector<QString>{TextCtrl::GetInstance().GetText(QStringLiteral("ErrorFrm"),
                                                                                   QStringLiteral("_Card_Result_Not_Written"))});
    EXPECT_EQ(controller->GetCardPerson(), nullptr);
}

} // namespace
