// Fades: the step table of the three modes, level 0 as a no-op, and a fade driven by its timer.
#include "services/CQelSettings.h"
#include "services/TFadeThread.h"
#include "tests/support/ManualTimer.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Runs steps until done; answers the step count (0 when it never finishes within 1000 steps).
int runToDone(int mode, bool fadeIn, FadeState& s)
{
    // Resets done so a start state that had already finished can run again. The cap of 1000 steps
    // makes a fade that never ends return 0 instead of looping forever.
    s.done = false;
    for (int n = 1; n <= 1000; ++n) {
        s = FadeStep(mode, fadeIn, s);
        if (s.done)
            return n;
    }
    return 0;
}

// The state fields are set in order: overlay present, overlay alpha, target alpha, target
// blending, done. The failure message prints the first four. Forty-three steps follow from moving
// by six toward 255. Forty-two steps reach 252, and the forty-third is clamped to 255 and
// finishes.
TEST(FadeStepTable, CountsAndEndValuesOfEveryModeAndDirection)
{
    struct Case {
        int mode;
        bool fadeIn;
        FadeState start;
        int steps;
        FadeState end;
    };
    // Start states as a window sees them: modes 1 and 2 start invisible with alpha blending on.
    const FadeState plain{false, 0, 255, false, true};
    const FadeState hidden{false, 0, 0, true, true};
    const FadeState shown{false, 0, 255, true, true};
    const FadeState dimmed{true, 128, 255, true, true};
    const Case cases[] = {
        {0, false, plain, 43, {false, 255, 255, false, true}},  // to black, then the layer goes
        {0, true, plain, 43, {true, 0, 255, false, true}},      // from black; the clear layer stays
        {1, true, hidden, 43, {false, 0, 255, false, true}},    // blending switched off at the end
        {1, false, shown, 43, {false, 0, 0, true, true}},
        {2, true, hidden, 43, {true, 128, 255, false, true}},   // the screen behind dims to half
        {2, false, dimmed, 43, {false, 0, 0, true, true}},      // the layer goes with the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.fadeIn ? " in" : " out"));
        FadeState s = c.start;
        EXPECT_EQ(runToDone(c.mode, c.fadeIn, s), c.steps);
        EXPECT_EQ(s, c.end) << "overlay " << s.hasOverlay << "/" << s.overlayAlpha << " target "
                            << s.targetAlpha << "/" << s.targetBlend;
    }
}

// From the same start shapes, every step except the finishing one must move the target alpha by
// exactly 6. The finishing step is clamped, for example from 252 to 255. Every value must stay
// within 0 to 255.
TEST(FadeStepTable, StepsMoveBySixAndStayInRange)
{
    for (int mode : {0, 1, 2}) {
        for (bool in : {true, false}) {
            // Mode 2 fading out starts with the overlay at 128, as the dimmed end of a mode 2 fade
            // in leaves it. Fade ins start the target at 0 and fade outs at 255.
            FadeState s{mode == 2 && !in, mode == 2 && !in ? 128 : 0, in ? 0 : 255, true, false};
            FadeState prev = s;
            for (int n = 0; n < 43 && !s.done; ++n) {
                s = FadeStep(mode, in, s);
                EXPECT_GE(s.overlayAlpha, 0);
                EXPECT_LE(s.overlayAlpha, 255);
                EXPECT_GE(s.targetAlpha, 0);
                EXPECT_LE(s.targetAlpha, 255);
                // Mode 0 is excluded because it changes only the overlay, and its target stays at
                // 255 in the table.
                if (mode != 0 && !s.done) {
                    EXPECT_EQ(std::abs(s.targetAlpha - prev.targetAlpha), 6) << mode << in << n;
                }
                prev = s;
            }
        }
    }
}

TEST(FadeStepTable, UnknownModeIsDoneAtOnce)
{
    FadeState s;
    // An unknown mode such as 7 reports done on its very first step.
    EXPECT_EQ(runToDone(7, true, s), 1);
}

class FadeThreadTest : public ::testing::Test {
protected:
    testsupport::ManualTimerFactory timers;
    // Parent for the overlay of a dimmed-screen fade; tests check it gains and loses a child
    // widget.
    QWidget screen;
};

TEST_F(FadeThreadTest, LevelZeroNeverStartsAndIsDone)
{
    QWidget target;
    for (int mode : {0, 1, 2}) {
        // The level comes from a default CQelSettings, whose screen-width check reads as 0. At
        // that level no timer, overlay or opacity change may appear in any mode.
        TFadeThread fade(mode, &target, CQelSettings().CheckScreenWidth(), timers, &screen);
        EXPECT_TRUE(fade.IsDone());
        fade.StartFadeIn();
        EXPECT_TRUE(fade.IsDone()) << mode;
        EXPECT_EQ(timers.activeTimers(), 0u);
        fade.StartFadeOut();
        EXPECT_TRUE(fade.IsDone());
        EXPECT_EQ(timers.activeTimers(), 0u);
        timers.advance(1000);
        EXPECT_EQ(fade.Overlay(), nullptr);
        EXPECT_EQ(target.windowOpacity(), 1.0);
        EXPECT_TRUE(screen.findChildren<QWidget*>().isEmpty());
    }
}

TEST_F(FadeThreadTest, DimmedScreenFadeRunsOnItsTimer)
{
    screen.resize(400, 300);
    QWidget target;
    TFadeThread fade(TFadeThread::DimmedScreen, &target, 1, timers, &screen);
    EXPECT_EQ(fade.State().targetAlpha, 0);

    fade.StartFadeIn();
    EXPECT_FALSE(fade.IsDone());
    // Forty-two timer steps leave the fade running, and the forty-third finishes it, matching the
    // table's 43 steps.
    timers.advance(TFadeThread::kStepMs * 42);
    EXPECT_FALSE(fade.IsDone());
    ASSERT_NE(fade.Overlay(), nullptr);
    EXPECT_EQ(fade.Overlay()->parentWidget(), &screen);
    EXPECT_EQ(fade.Overlay()->geometry(), screen.rect());
    timers.advance(TFadeThread::kStepMs);
    EXPECT_TRUE(fade.IsDone());
    // The screen behind stays dimmed to half, 128, once the fade in is done, and the timer is
    // stopped.
    EXPECT_EQ(fade.State().overlayAlpha, 128);
    EXPECT_EQ(timers.activeTimers(), 0u);

    fade.StartFadeOut();
    // The fade out takes the same 43 steps and then removes the overlay from the screen.
    timers.advance(TFadeThread::kStepMs * 43);
    EXPECT_TRUE(fade.IsDone());
    EXPECT_EQ(fade.Overlay(), nullptr);
    EXPECT_TRUE(screen.findChildren<QWidget*>().isEmpty());
}

TEST_F(FadeThreadTest, OverlayOfAClosedFadeIsFreed)
{
    QWidget target;
    {
        // Without a screen argument the overlay is parented to the target. Leaving the block
        // destroys the fade mid-run, which must free the overlay and stop its timer.
        TFadeThread fade(TFadeThread::ScreenOverlay, &target, 1, timers);
        fade.StartFadeIn();
        timers.advance(TFadeThread::kStepMs * 5);
        ASSERT_NE(fade.Overlay(), nullptr);
        EXPECT_EQ(fade.Overlay()->parentWidget(), &target);
    }
    EXPECT_TRUE(target.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(timers.activeTimers(), 0u);
}

} // namespace
