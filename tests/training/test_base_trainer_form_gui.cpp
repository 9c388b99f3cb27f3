// The game window base, offscreen: balance cross, start and countdown, close, and a scripted game.
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"
#include "training/forms/TBaseTrainerForm.h"
#include "training/forms/TCountdownForm.h"
#include "training/forms/TouchImage.h"

#include "services/BeepThread.h"
#include "services/CQelSettings.h"

#include <QLabel>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Exposes the base constructors so the base window can be tested without a concrete game.
class TestForm : public TBaseTrainerForm {
public:
    using TBaseTrainerForm::TBaseTrainerForm;
};

// The platform's newest sample follows the manual time: 50 samples a second from the start.
class TimedPlatform : public FakeTrainerPlatform {
public:
    // The platform's sample times come from the same manual timers that drive the window.
    explicit TimedPlatform(ManualTimerFactory& timers) : m_timers(timers) {}
    bool StartMeasurement(std::uint32_t ms) override
    {
        // Sample times count from the latest start, because each start resets m_start.
        m_start = m_timers.now();
        return FakeTrainerPlatform::StartMeasurement(ms);
    }
    bool GetLastMeasurement(std::uint32_t& ms, RawSampleSet& values) override
    {
        // No sample is returned before streaming begins. After the first sample, later calls keep
        // answering even when not streaming.
        if (!streaming && !hasSample)
            return false;
        const auto t = m_timers.now() - m_start;
        // The first sample appears 20 ms after the start.
        if (t < 20 && !hasSample)
            return false;
        hasSample = true;
        // Times are rounded down to the 20 ms sample grid and capped at the measurement length.
        // For example, t = 57 gives 40, and t = 4010 with durationMs 3000 gives 3000.
        ms = static_cast<std::uint32_t>(std::min<std::int64_t>(t, durationMs) / 20 * 20);
        values = raw;
        return true;
    }

private:
    ManualTimerFactory& m_timers;
    std::int64_t m_start = 0;
};

class Form : public ::testing::Test {
public:
    void SetUp() override
    {
        // The frame gate and the countdown accumulator are shared across instances, so each test
        // starts from fresh values.
        FrameGate::Shared() = FrameGate{};
        CountdownModel::SharedAccumulator() = 0;
        platform.raw = {1100, 1000, 1000, 1000};
        env.platform = &platform;
        env.dialogs = &dialogs;
        env.timers = &timers;
        env.clock = &clock;
        env.messages = &messages;
        env.arguments = QStringList{QStringLiteral("kelvo")};
        // The game has no person and is not a card game. The window width of 300 is expected back
        // as the countdown window's width.
        game = std::make_unique<TestGameCtrl>(nullptr, 0, env, &log);
        form = std::make_unique<TestForm>(nullptr, game.get(), 300, QStringLiteral("TestTrainerForm"), timers);
        game->view = form.get();
    }
    // The form is destroyed before the game because it holds a pointer to it.
    void TearDown() override
    {
        form.reset();
        game.reset();
    }
    // Looks a child up by objectName; the result is null when no child has that name or type.
    template <class T>
    T* child(const char* name) { return form->findChild<T*>(QString::fromLatin1(name)); }

    CallLog log;
    ManualClock clock;
    ManualTimerFactory timers{&clock};
    // The platform keeps a reference to timers, which is declared above it.
    TimedPlatform platform{timers};
    RecordingDialogs dialogs;
    RecordingMessageSink messages;
    TrainerEnvironment env;
    std::unique_ptr<TestGameCtrl> game;
    std::unique_ptr<TestForm> form;
};

} // namespace

TEST_F(Form, ControlsCarryTheirNames)
{
    for (const char* name : {"HeaderPanel", "HelpImage", "LeftPanel", "FpsLabel", "RightPanel", "TopScoresLabel", "TopPanel",
                             "TopBackPanel", "Top1Label", "Top10Label", "Score1Label", "Score10Label", "CircleShape",
                             "CenterShape", "UpShape", "DownShape", "LeftShape", "RightShape", "TimeLabel", "timePanel",
                             "Panel1", "BottomPanel", "StartImage", "StartLabel", "SettingsImage", "SettingsLabel",
                             "CloseImage", "CloseLabel"})
        EXPECT_NE(child<QWidget>(name), nullptr) << name;
    // The start label's text is the form's name followed by the control's name.
    EXPECT_EQ(child<QLabel>("StartLabel")->text(), "TestTrainerForm/StartLabel");
    EXPECT_EQ(form->CountdownForm()->GoLabel()->objectName(), "GoLabel");
}

// Lengths are capped at 76 pixels: -200 and INT_MIN both give a 76-wide left bar ending at x 145.
// Positive y grows the up bar, so 30 gives a height of 30 ending at y 413, and -90 gives a 76-high
// down bar from y 428.
TEST_F(Form, BalanceCrossGeometry)
{
    form->ShowBalance(-200, 30);
    EXPECT_EQ(child<QWidget>("LeftShape")->geometry(), QRect(145 - 76, 412, 76, 17));
    EXPECT_EQ(child<QWidget>("RightShape")->width(), 0);
    EXPECT_EQ(child<QWidget>("UpShape")->geometry(), QRect(144, 383, 17, 30));
    EXPECT_EQ(child<QWidget>("DownShape")->height(), 0);
    form->ShowBalance(40, -90);
    EXPECT_EQ(child<QWidget>("RightShape")->geometry(), QRect(160, 412, 40, 17));
    EXPECT_EQ(child<QWidget>("DownShape")->geometry(), QRect(144, 428, 17, 76));
    EXPECT_EQ(child<QWidget>("UpShape")->height(), 0);
    EXPECT_EQ(child<QWidget>("LeftShape")->width(), 0);
    form->ShowBalance(INT_MIN, INT_MIN);
    EXPECT_EQ(child<QWidget>("LeftShape")->width(), 76);
}

TEST_F(Form, CloseGivesResultTwo)
{
    int result = -1;
    // The zero-delay shot runs inside RunModal's event loop, so the touch arrives while the window
    // is modal.
    QTimer::singleShot(0, form.get(), [&] { child<TouchImage>("CloseImage")->touch(); });
    result = form->RunModal();
    EXPECT_EQ(result, 2);
}

// Every way to close the game window does what the close picture does: the click sound, the countdown
// stopped, the cancel result 2 (a plain dialog rejection would give 0 and no sound).
TEST_F(Form, EscapeAndClosingTheWindowDoWhatTheClosePictureDoes)
{
    struct Case {
        const char* name;
        std::function<void(TBaseTrainerForm&)> close;
    };
    const Case cases[] = {
        {"close picture", [this](TBaseTrainerForm&) { child<TouchImage>("CloseImage")->touch(); }},
        {"Escape key",
         [](TBaseTrainerForm& f) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&f, &escape);
         }},
        {"window closed", [](TBaseTrainerForm& f) { f.close(); }},
    };
    CQelSettings settings;
    settings.SetSounds(true);
    std::mutex playedMutex;
    std::vector<std::string> played;
    // The play callback records each sound path. It may run off the test thread, so the list is
    // guarded by a mutex.
    BeepThread beep(settings, QStringLiteral("Sounds"), [&](const std::string& path, const std::atomic<bool>&) {
        std::lock_guard lock(playedMutex);
        played.push_back(path);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh game that has the beep thread and a fresh form. The old form
        // goes first because it points to the old game.
        form.reset();
        game = std::make_unique<TestGameCtrl>(nullptr, 0, env, &log, nullptr, &beep);
        form = std::make_unique<TestForm>(nullptr, game.get(), 300, QStringLiteral("TestTrainerForm"), timers);
        game->view = form.get();
        {
            std::lock_guard lock(playedMutex);
            played.clear();
        }
        QTimer::singleShot(0, form.get(), [&] {
            child<TouchImage>("StartImage")->touch();  // a countdown in progress
            // Waits until the start click has played, then clears the list so only the close's
            // sound is left to check.
            ASSERT_TRUE(beep.WaitIdle(2000));
            {
                std::lock_guard lock(playedMutex);
                played.clear();
            }
            c.close(*form);
        });
        EXPECT_EQ(form->RunModal(), 2);
        EXPECT_FALSE(form->IsCountingDown());
        EXPECT_TRUE(form->CountdownForm()->isHidden());
        ASSERT_TRUE(beep.WaitIdle(2000));
        std::lock_guard lock(playedMutex);
        // Exactly one sound plays on close, the one at index 5.
        EXPECT_EQ(played, std::vector<std::string>{beep.SoundPath(5).toStdString()});
    }
}

TEST_F(Form, StartRunsTheCountdownAndTheGame)
{
    child<TouchImage>("StartImage")->touch();
    EXPECT_TRUE(form->IsCountingDown());
    EXPECT_EQ(child<QLabel>("StartLabel")->text(), "BaseTrainerForm/_Stop");
    EXPECT_FALSE(child<QWidget>("SettingsImage")->isEnabled());
    // The countdown shows 5 after 100 ms and 4 after one second. The time panel counts along with
    // it.
    timers.advance(100);
    EXPECT_FALSE(form->CountdownForm()->isHidden());
    EXPECT_EQ(form->CountdownForm()->GoLabel()->text(), "5");
    EXPECT_EQ(form->CountdownForm()->width(), 300);
    timers.advance(900);
    EXPECT_EQ(form->CountdownForm()->GoLabel()->text(), "4");
    EXPECT_EQ(child<QLabel>("timePanel")->text(), "00:04");
    // At 5100 ms the go text is shown, but the game starts only at 5500 ms.
    timers.advance(4100);
    EXPECT_EQ(form->CountdownForm()->GoLabel()->text(), "BaseTrainerForm/_Go");
    EXPECT_FALSE(game->IsRunning());
    timers.advance(400);
    EXPECT_TRUE(game->IsRunning());
    EXPECT_TRUE(game->IsContinuous());
    EXPECT_FALSE(form->IsCountingDown());
    EXPECT_TRUE(form->CountdownForm()->isHidden());
    EXPECT_TRUE(game->IsScanning());

    // Tapping stop returns to idle and resets the game.
    child<TouchImage>("StartImage")->touch();
    EXPECT_EQ(child<QLabel>("StartLabel")->text(), "TestTrainerForm/StartLabel");
    EXPECT_FALSE(game->IsRunning());
    // Stopping resets the time panel to 00:05.
    EXPECT_EQ(child<QLabel>("timePanel")->text(), "00:05");
}

TEST_F(Form, AStartThePlatformRefusesLeavesTheWindowReadyForTheNextTap)
{
    // The countdown ends, but neither the measurement nor a new bring-up starts: the error is shown and
    // the window claims no game: "START", help and settings open, and a tap starts the next countdown.
    platform.startOk = false;
    platform.bringUpOk = false;
    child<TouchImage>("StartImage")->touch();
    // 5500 ms covers the whole countdown and the attempted start.
    timers.advance(5500);
    EXPECT_FALSE(form->IsCountingDown());
    EXPECT_FALSE(game->IsRunning());
    ASSERT_FALSE(messages.messages.empty()); // the bring-up's own report, then the scan's
    EXPECT_EQ(messages.texts().back(), QStringLiteral("Couldn't start scan operation!"));
    EXPECT_EQ(child<QLabel>("StartLabel")->text(), "TestTrainerForm/StartLabel");
    EXPECT_TRUE(child<QWidget>("HelpImage")->isEnabled());
    EXPECT_TRUE(child<QWidget>("SettingsImage")->isEnabled());
    EXPECT_EQ(child<QLabel>("timePanel")->text(), "00:05");

    platform.startOk = true;
    platform.bringUpOk = true;
    child<TouchImage>("StartImage")->touch();
    EXPECT_TRUE(form->IsCountingDown());
    timers.advance(5500);
    EXPECT_TRUE(game->IsRunning());
}

TEST_F(Form, ScriptedGameEndsOnceAndKeepsTheCrossMoving)
{
    CQelTraining training;
    game->gameLengthMs = 3000;
    bool scripted = false;
    int startsAtEnd = 0;
    // The script runs inside Prepare's modal loop, driving the manual time itself and ending with
    // the close picture.
    QTimer::singleShot(0, form.get(), [&] {
        // The show sequence has started the measurement: the cross follows before the game runs.
        EXPECT_TRUE(game->IsScanning());
        timers.advance(300);
        EXPECT_FALSE(game->crosses.empty());
        // Without a running game, the cross still follows the measured sample.
        EXPECT_EQ(game->crosses.back(), (std::pair<int, int>{200, 150}));
        child<TouchImage>("StartImage")->touch();
        timers.advance(5500); // countdown to the go text and the start
        EXPECT_TRUE(game->IsRunning());
        const auto stepsBefore = game->steps.size();
        // With gameLengthMs at 3000, the game has not ended after exactly 3000 ms. The end comes
        // in the next 200 ms, and only once.
        timers.advance(3000);
        EXPECT_EQ(game->ends, 0);
        timers.advance(200);
        EXPECT_EQ(game->ends, 1);
        startsAtEnd = platform.starts;
        // At most 25 steps in every second of measurement time while the game ran.
        std::map<int, int> perSecond;
        for (auto i = stepsBefore; i < game->steps.size(); ++i)
            if (game->steps[i].running)
                ++perSecond[game->steps[i].elapsed / 1000];
        EXPECT_EQ(perSecond.size(), 4u);
        for (const auto& [second, n] : perSecond)
            EXPECT_LE(n, 25) << second;
        // After the end: not running, the measurement restarted and the cross still moving.
        EXPECT_FALSE(game->IsRunning());
        EXPECT_TRUE(game->IsScanning());
        const auto crosses = game->crosses.size();
        timers.advance(3000);
        EXPECT_GT(game->crosses.size(), crosses);
        EXPECT_EQ(game->ends, 1);
        scripted = true;
        child<TouchImage>("CloseImage")->touch();
    });
    // Prepare returns false because the window was closed with the close picture, not completed.
    EXPECT_FALSE(game->Prepare(&training));
    EXPECT_TRUE(scripted);
    EXPECT_GT(startsAtEnd, 1);
    EXPECT_GT(training.GetResult(), 50.0); // steps of the 3-second game
    EXPECT_EQ(dialogs.trainingResults.size(), 1u);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(Form, TheFreeGameResultWindowWordsTheResultAsTheGameCountsIt)
{
    // A number rounded to a whole one; a game whose results are times ("min:s", the Maze) shows the time
    // as its clock panel does.
    struct Row {
        const char* format;
        double result;
        const char* shown;
    };
    // Free-game results round instead of truncating: 87.9 shows as 88, and 659.6 rounds to 660 s,
    // shown as 11:00.
    const Row rows[] = {{"", 87.9, "88"}, {"", 74.0, "74"}, {"min:s", 74.0, "01:14"}, {"min:s", 659.6, "11:00"},
                        {"min:s", 0.0, "00:00"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.result));
        dialogs.trainingResults.clear();
        CQelTraining training;
        QTimer::singleShot(0, form.get(), [&] {
            game->result = row.result;
            game->EndGame(QStringLiteral("Maze 10x10"), QString(), QString(), QString(), QString::fromLatin1(row.format));
            // Closing the window ends the modal run so Prepare returns and the row can be checked.
            form->CloseWindow();
        });
        game->Prepare(&training);
        ASSERT_EQ(dialogs.trainingResults.size(), 1u);
        EXPECT_EQ(dialogs.trainingResults.front(), QString::fromLatin1(row.shown));
    }
}

TEST_F(Form, TopListRowsShowTheirWholeText)
{
    form->resize(1280, 1024);
    form->SetTopRow(3, QStringLiteral("Checkpoints passed:"), QStringLiteral("12"));
    auto* label = child<QLabel>("Top3Label");
    // The row's label must be at least as wide as its text needs, and it must lie inside the top
    // panel.
    EXPECT_GE(label->width(), label->sizeHint().width());
    const QRect panel = child<QWidget>("TopPanel")->rect();
    EXPECT_TRUE(panel.contains(label->geometry()));
}
