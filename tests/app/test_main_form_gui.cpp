// The main window: its size limits, the splash it shows when it is shown, the password prompt, and the
// closing flag that drops the card reports arriving once the window closes (offscreen, with the
// application controller on fakes).
#include "app/forms/TMainForm.h"

#include "app/forms/TEnterPasswordForm.h"
#include "app/forms/TSplashForm.h"
#include "card/CardCodes.h"
#include "data/CQelBDataManager.h"
#include "data/CaQelDatabase.h"
#include "services/CQelSettings.h"
#include "tests/support/RecordingMessageSink.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Platform stub whose BringUp always reports failure.
class NoPlatform final : public ShellPlatform {
public:
    bool BringUp() override { return false; }
};

// Card stub that always reports no error; suspending and resuming it do nothing.
class IdleCard final : public ShellCard {
public:
    int GetError() override { return CE_NONE; }
    void Suspend() override {}
    void Resume() override {}
};

// Database stub: no database or manager is ever created, and no folder exists, so the form runs
// with no data behind it.
class NoDatabase final : public ShellDatabase {
public:
    std::unique_ptr<CaQelDatabase> Create(const char*) override { return nullptr; }
    bool FolderExists(const QString&) override { return false; }
    std::unique_ptr<CQelBDataManager> CreateManager(std::unique_ptr<CaQelDatabase>) override { return nullptr; }
};

// Every game reports unavailable and running one does nothing.
class NoGames final : public ShellGames {
public:
    bool Available(ShellGame) override { return false; }
    void Run(ShellGame, const GameArguments&) override {}
};

// A clock whose pauses run a hook (what arrives while the main thread pauses).
class PauseClock final : public port::Clock {
public:
    // Time moves only through sleepMs, starting at 0, so every read is set by the pauses the code
    // under test asks for.
    std::int64_t nowMs() const override { return m_ms; }
    // Wall time is a fixed base plus the paused milliseconds, so it is the same on every run.
    QDateTime wallNow() const override { return QDateTime(QDate(2026, 1, 5), QTime(10, 0)).addMSecs(m_ms); }
    // The clock is advanced before the hook runs, so the hook sees the time after the pause.
    void sleepMs(int ms) override
    {
        pauses.push_back(ms);
        m_ms += ms;
        if (onPause)
            onPause();
    }
    // Each requested pause, in call order; the close test expects exactly one.
    std::vector<int> pauses;
    // May be empty; it is checked before each call.
    std::function<void()> onPause;

private:
    std::int64_t m_ms = 0;
};

// The environment holds raw pointers to these members, so a Rig must be declared before, and
// outlive, any form built from it.
struct Rig {
    Rig()
    {
        environment.platform = &platform;
        environment.card = &card;
        environment.database = &database;
        environment.games = &games;
        environment.clock = &clock;
        environment.messages = &messages;
        environment.settings = &settings;
        // Settings files go into the temporary folder, which is removed with the Rig.
        environment.settingsOptions.folder = dir.path();
        environment.settingsOptions.messages = &messages;
    }
    QTemporaryDir dir;
    NoPlatform platform;
    IdleCard card;
    NoDatabase database;
    NoGames games;
    PauseClock clock;
    testsupport::RecordingMessageSink messages;
    CQelSettings settings; // no database, no card reader line of its own: the splash steps sleep nowhere
    ShellEnvironment environment;
};

TEST(MainForm, HoldsItsSizeBetweenItsLimits)
{
    Rig rig;
    TMainForm form(nullptr, rig.environment);
    EXPECT_EQ(form.minimumSize(), QSize(1264, 768));
    EXPECT_EQ(form.maximumSize(), QSize(1366, 1024));
    // Each dimension is clamped on its own: 1920x1080 becomes 1366x1024, and 1024x600 becomes
    // 1264x768; sizes already inside the limits stay unchanged.
    const struct {
        QSize asked, got;
    } cases[] = {
        {{1280, 1024}, {1280, 1024}}, {{1920, 1080}, {1366, 1024}}, {{1024, 600}, {1264, 768}}, {{1366, 768}, {1366, 768}},
    };
    for (const auto& c : cases) {
        form.resize(c.asked);
        EXPECT_EQ(form.size(), c.got) << c.asked.width() << "x" << c.asked.height();
    }
}

TEST(MainForm, ShowingItPutsTheSplashIntoItOnce)
{
    Rig rig;
    TMainForm form(nullptr, rig.environment);
    // The controller exists from construction, but the splash is made only when the form is first
    // shown.
    ASSERT_NE(form.Controller(), nullptr);
    EXPECT_EQ(form.Controller()->GetSplash(), nullptr);
    form.show();
    auto* splash = dynamic_cast<TSplashForm*>(form.Controller()->GetSplash());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->parentWidget(), &form);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->geometry(), form.rect());
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.Controller()->GetMenu(), nullptr);
    // Hiding and showing again must reuse the same splash, so it is created only once.
    form.hide();
    form.show();
    EXPECT_EQ(form.Controller()->GetSplash(), splash);
}

// Closing sets the flag first, then pauses 100 ms, then frees the controller: a card report that arrives in
// the pause or later is dropped; before, it reaches the controller (the splash's card-reader line).
TEST(MainForm, ClosingDropsTheCardReportsThatArriveFromThenOn)
{
    Rig rig;
    TMainForm form(nullptr, rig.environment);
    form.show();
    auto* splash = dynamic_cast<TSplashForm*>(form.Controller()->GetSplash());
    ASSERT_NE(splash, nullptr);
    form.OnCardStatusMessage(CE_NO_DEVICE, CS_NOT_KNOWN);
    EXPECT_EQ(splash->Step(), 1) << "a report before the close is handled";

    bool closingInPause = false;
    int stepAfterPauseReport = -1;
    // The hook runs inside the close's pause, after the flag is set but before the controller is
    // freed, so it records that window.
    rig.clock.onPause = [&] {
        closingInPause = form.IsClosing();
        form.OnCardStatusMessage(CE_NO_DEVICE, CS_NOT_KNOWN);
        stepAfterPauseReport = splash->Step();
    };
    EXPECT_FALSE(form.IsClosing());
    form.close();
    // Closing asks for exactly one pause, of kClosePauseMs.
    EXPECT_EQ(rig.clock.pauses, std::vector<int>{TMainForm::kClosePauseMs});
    EXPECT_TRUE(closingInPause);
    EXPECT_EQ(stepAfterPauseReport, 1) << "a report in the pause is dropped";
    EXPECT_TRUE(form.IsClosing());
    EXPECT_EQ(form.Controller(), nullptr);
    // Cleared so that no later pause runs the hook, which reads the splash.
    rig.clock.onPause = nullptr;
    form.OnCardStatusMessage(CE_NONE, CS_CARD_IN_READER); // after the teardown: dropped, nothing to reach
    form.FormClose();                                     // a second close does nothing more
    // Still one pause: the second FormClose did not repeat the teardown.
    EXPECT_EQ(rig.clock.pauses.size(), 1u);
}

TEST(MainForm, ThePasswordPromptAnswersTheTypedTextOnlyWhenConfirmed)
{
    Rig rig;
    TMainForm form(nullptr, rig.environment);
    // Each pass is a fresh prompt: one confirmed with OK, one rejected.
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "closed");
        bool shown = false;
        // The zero-delay timer fires inside the modal loop that AskPassword runs, so it finds the
        // prompt as the active modal widget; without it, AskPassword would block.
        QTimer::singleShot(0, [&] {
            auto* prompt = qobject_cast<TEnterPasswordForm*>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr);
            shown = true;
            EXPECT_EQ(prompt->parentWidget(), &form);
            EXPECT_EQ(prompt->PassEdit()->echoMode(), QLineEdit::Password);
            // A non-ASCII character and a space check that the text comes back unchanged.
            prompt->PassEdit()->setText(QStringLiteral("s\u00e9same 1"));
            if (confirm)
                prompt->OKBtn()->click();
            else
                prompt->reject();
        });
        const std::optional<QString> answer = form.AskPassword();
        EXPECT_TRUE(shown);
        // A rejected prompt answers nullopt even though text was typed.
        EXPECT_EQ(answer, confirm ? std::optional<QString>(QStringLiteral("s\u00e9same 1")) : std::nullopt);
    }
}

} // namespace
