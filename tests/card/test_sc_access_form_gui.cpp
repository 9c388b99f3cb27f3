// The card-access window driven by CardAnimation: visibility, progress and the two timers by card report.
#include "card/Card.h"
#include "card/CardAnimation.h"
#include "card/CardControl.h"
#include "card/forms/TSCAccessForm.h"
#include "port/CtrlKeyProbe.h"
#include "port/MainThreadInvoker.h"
#include "services/TextCtrl.h"
#include "tests/support/CardReports.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/SimulatedReader.h"

#include <QFont>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Pair = std::pair<int, int>;

// A Ctrl-key probe that always answers "released", so CardControl never sees the key held whatever
// the machine's keyboard does.
class CtrlUp final : public port::CtrlKeyProbe {
public:
    bool IsCtrlDown() const override { return false; }
};

class CardAccessFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The captions in StateTable are compared with the English texts, so a failed load stops
        // the test before any row runs.
        ASSERT_TRUE(testsupport::loadEnglishTexts());
    }

    // A control whose thread waits in its first report, which this test never serves: only the reports
    // the test makes reach the observers.
    void makeControl()
    {
        // The old control goes first, so each row of StateTable starts from a new control,
        // animation and window.
        control.reset();
        CardControlOptions o;
        o.pcsc = &reader;
        o.clock = &clock;
        o.invoker = &invoker;
        o.ctrlKey = &ctrl;
        o.card = &card;
        o.image = &image;
        // Every error text the control reports is kept; the tests end by checking that none came.
        o.reportError = [this](const QString& text) { errors.push_back(text); };
        control = std::make_unique<CardControl>(o);
        // The window's timers come from the manual factory, so the close and progress timers move
        // only when timers.advance is called.
        auto window = std::make_unique<TSCAccessForm>(timers);
        // The window's ownership moves to the CardAnimation; form keeps only its address for the
        // checks.
        form = window.get();
        new CardAnimation(*control, std::move(window));
    }

    // Drops the control while the reader, clock, invoker and card it was given still exist.
    void TearDown() override { control.reset(); }

    testsupport::ManualClock clock;
    testsupport::ManualTimerFactory timers;
    testsupport::SimulatedReader reader;
    port::MainThreadInvoker invoker;
    CtrlUp ctrl;
    Card card;
    CardImage image;
    std::vector<QString> errors;
    std::unique_ptr<CardControl> control;
    TSCAccessForm* form = nullptr;
};

TEST_F(CardAccessFormTest, LaidOutAsDesigned)
{
    makeControl();
    EXPECT_EQ(form->objectName(), "SCAccessForm");
    // Before any report the bar already stands at 100, the window is hidden and neither timer
    // runs.
    EXPECT_EQ(form->size(), QSize(355, 89));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->OperationLabel()->geometry(), QRect(8, 8, 337, 29));
    EXPECT_EQ(form->OperationLabel()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(form->OperationLabel()->font().pixelSize(), 24);
    EXPECT_TRUE(form->OperationLabel()->font().bold());
    EXPECT_EQ(form->ProgressBar()->geometry(), QRect(5, 48, 344, 33));
    EXPECT_EQ(form->ProgressBar()->minimum(), 0);
    EXPECT_EQ(form->ProgressBar()->maximum(), 100);
    EXPECT_EQ(form->Progress(), 100);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->CloseTimerOn());
    EXPECT_FALSE(form->ProgressTimerOn());
}

// One row: each pair goes to SetState(first, second) in order, then the timers advance by
// advanceMs, then the window's state is compared.
struct AnimationRow {
    const char* name;
    std::vector<Pair> reports;
    int advanceMs;
    bool visible;
    int progress;
    bool closeTimer;
    bool progressTimer;
    const char* caption;   // null: not checked
};

TEST_F(CardAccessFormTest, StateTable)
{
    const char* reading = "Reading data from the card...";
    const char* writing = "Writing data to the card...";
    // Worked case: a header read starts the bar at 10 and adds 2 per 100 ms, so 300 ms gives 10 +
    // 3 × 2 = 16. The close timer fires at 500 ms, so at 499 the window is still shown. A report
    // whose second value is not 0 changes nothing.
    const AnimationRow rows[] = {
        {"header read starts: shown at 10, advancing", {{5, 0}}, 0, true, 10, false, true, reading},
        {"the bar moves on by 2 every 100 ms", {{5, 0}}, 300, true, 16, false, true, nullptr},
        {"the bar stops at its end", {{5, 0}}, 10000, true, 100, false, true, nullptr},
        {"header read done: repaint only", {{5, 0}, {11, 0}}, 0, true, 10, false, true, nullptr},
        {"exercise read starts at 20", {{5, 0}, {11, 0}, {6, 0}}, 0, true, 20, false, true, nullptr},
        {"exercises read: full bar, close timer", {{5, 0}, {11, 0}, {6, 0}, {9, 0}}, 0, true, 100, true, false, nullptr},
        {"still shown just before 500 ms", {{5, 0}, {11, 0}, {6, 0}, {9, 0}}, 499, true, 100, true, false, nullptr},
        {"closed 500 ms after exercises read", {{5, 0}, {11, 0}, {6, 0}, {9, 0}}, 500, false, 100, false, false, nullptr},
        {"read failed closes at once", {{5, 0}, {10, 0}}, 0, false, 10, false, false, nullptr},
        {"writing: shown at 20, advancing", {{4, 0}}, 0, true, 20, false, true, writing},
        {"written: full bar, closed", {{4, 0}, {7, 0}}, 0, false, 100, false, false, nullptr},
        {"write failed keeps the window", {{4, 0}, {8, 0}}, 0, true, 20, false, true, writing},
        {"write failed: bar runs to its end, window stays", {{4, 0}, {8, 0}}, 5000, true, 100, false, true, nullptr},
        {"a write stops the close timer", {{5, 0}, {9, 0}, {4, 0}}, 1000, true, 40, false, true, writing},
        {"card in reader: full bar, closes after 500 ms", {{5, 0}, {0, 0}}, 500, false, 100, false, false, nullptr},
        {"reports with an error do nothing", {{4, 7}}, 0, false, 100, false, false, nullptr},
        // The window may already be hidden when the close timer starts: it fires once and stops.
        {"card in reader after a failed read: the close timer stops", {{5, 0}, {10, 0}, {0, 0}}, 500, false, 100, false, false, nullptr},
        {"card in reader, window never shown: the close timer stops", {{0, 0}}, 1500, false, 100, false, false, nullptr},
        {"an error during a read leaves the window as it was", {{5, 0}, {6, 3}}, 0, true, 10, false, true, nullptr},
    };
    for (const AnimationRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new control per row: no timer or progress from an earlier row carries over.
        makeControl();
        for (const Pair& p : row.reports)
            control->SetState(p.first, p.second);
        // The timers advance only after every report of the row, so any timer a report started
        // runs for the full span.
        timers.advance(row.advanceMs);
        EXPECT_EQ(form->isVisible(), row.visible);
        EXPECT_EQ(form->Progress(), row.progress);
        EXPECT_EQ(form->CloseTimerOn(), row.closeTimer);
        EXPECT_EQ(form->ProgressTimerOn(), row.progressTimer);
        if (row.caption)
            EXPECT_EQ(form->OperationLabel()->text(), QString::fromUtf8(row.caption));
    }
    // Checked once over the whole table: no row may make the control report an error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(CardAccessFormTest, HidingTheWindowStopsBothTimers)
{
    makeControl();
    control->SetState(4, 0);   // shown
    control->SetState(9, 0);   // close timer on
    control->SetState(5, 0);   // progress timer on
    ASSERT_TRUE(form->isVisible());
    ASSERT_TRUE(form->CloseTimerOn());
    ASSERT_TRUE(form->ProgressTimerOn());
    // Hiding alone must stop both timers; activeTimers counts those the manual factory still runs.
    form->hide();
    EXPECT_FALSE(form->CloseTimerOn());
    EXPECT_FALSE(form->ProgressTimerOn());
    EXPECT_EQ(timers.activeTimers(), 0u);
}

TEST_F(CardAccessFormTest, AMissingLanguageBlockLeavesTheCaptionEmptyAndStillShowsProgress)
{
    // The empty block replaces the texts loaded in SetUp, so the caption has no text, yet the
    // window still shows and the bar starts at 10.
    TextCtrl::GetInstance().LoadBytes("<KelvoTranslation></KelvoTranslation>");
    makeControl();
    control->SetState(5, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Progress(), 10);
    EXPECT_EQ(form->OperationLabel()->text(), "");
    EXPECT_TRUE(errors.empty());
}

} // namespace
