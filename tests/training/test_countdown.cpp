// The countdown model: tick table, go text and font, placement rule, time text.
#include "training/CountdownModel.h"

#include <gtest/gtest.h>

TEST(Countdown, TickTableFromAFreshStart)
{
    // The model adds its tick time to this counter, which stays with the caller.
    int acc = 0;
    CountdownModel model(&acc);
    model.Start();
    QString shown = QStringLiteral("GO!");
    int startTick = 0;
    std::vector<QString> labels;
    // The loop stops at the tick that reports startGame.
    for (int tick = 1; tick <= 60 && !startTick; ++tick) {
        const auto step = model.Tick(QStringLiteral("Go!"));
        if (step.label)
            shown = *step.label;
        labels.push_back(shown);
        if (step.startGame)
            startTick = tick;
    }
    ASSERT_EQ(startTick, 55);
    auto at = [&](int tick) { return labels[tick - 1]; };
    EXPECT_EQ(at(1), "5");
    EXPECT_EQ(at(9), "5");
    EXPECT_EQ(at(10), "4");
    EXPECT_EQ(at(20), "3");
    EXPECT_EQ(at(30), "2");
    EXPECT_EQ(at(40), "1");
    EXPECT_EQ(at(50), "1"); // the value reaches 0 and "1" stays
    for (int t = 51; t <= 55; ++t)
        EXPECT_EQ(at(t), "Go!");
    // Ticks after Start leave the counter at 0.
    EXPECT_EQ(acc, 0);
}

TEST(Countdown, LongGoTextLowersTheFontOnEveryGoTick)
{
    int acc = 0;
    CountdownModel model(&acc);
    int reduction = 0;
    for (int tick = 1; tick <= 55; ++tick)
        reduction += model.Tick(QStringLiteral("Los geht")).fontReduction; // 8 characters
    EXPECT_EQ(reduction, 10);
}

TEST(Countdown, StopLeavesTheAccumulator)
{
    int acc = 0;
    CountdownModel model(&acc);
    for (int tick = 0; tick < 7; ++tick)
        model.Tick(QStringLiteral("GO"));
    // Seven ticks without Start add 100 each.
    EXPECT_EQ(acc, 700);
    model.Reset();
    model.Start();
    // The next step comes after 300 ms.
    model.Tick(QStringLiteral("GO"));
    model.Tick(QStringLiteral("GO"));
    // Reset and Start keep the 700, so the third tick after them completes the step from 5 to 4.
    EXPECT_EQ(model.Value(), 5);
    model.Tick(QStringLiteral("GO"));
    EXPECT_EQ(model.Value(), 4);
}

TEST(Countdown, PlacementRule)
{
    // Window at (10, 20), left panel 64, header 83, countdown 300 by 146.
    EXPECT_EQ(CountdownPlacement(0, 10, 20, 64, 83, 300, 146), (CountdownPoint{10 + 64 - 150 + 443, 20 + 83 - 73 + 357}));
    // Placement 1 does not take off half the width: left 10 + 64 + 537 = 611; the top is the same
    // as for placement 0.
    EXPECT_EQ(CountdownPlacement(1, 10, 20, 64, 83, 300, 146), (CountdownPoint{10 + 64 + 537, 20 + 83 - 73 + 357}));
    // Integer halves truncate toward zero: width 301 gives 150.
    EXPECT_EQ(CountdownPlacement(0, 0, 0, 64, 83, 301, 147)->left, 64 - 150 + 443);
    EXPECT_EQ(CountdownPlacement(0, 0, 0, 64, 83, 301, 147)->top, 83 - 73 + 357);
    // Any other placement gives no point.
    EXPECT_FALSE(CountdownPlacement(2, 0, 0, 64, 83, 300, 146).has_value());
}

TEST(Countdown, TimeText)
{
    EXPECT_EQ(CountdownTimeText(5), "00:05");
    EXPECT_EQ(CountdownTimeText(0), "00:00");
    // Minutes and seconds, each two digits: 125 s gives "02:05".
    EXPECT_EQ(CountdownTimeText(125), "02:05");
}
