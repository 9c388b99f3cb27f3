// The weight measurement's rules without a window: texts and rounding, BMI and its classes, the height
// entry with its bounds and the 12-inch carry, the steadiness window.
#include "training/BmiChart.h"
#include "training/WeightRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// ---- texts and rounding

TEST(WeightTexts, FixedTextRoundsHalfAwayFromZeroAtTheShownDecimal)
{
    // Each row gives a value, a number of decimals and the exact text. The expected texts show
    // that rounding happens at the shown decimal and goes half away from zero, so 72.5 reads "73"
    // and -1.5 reads "-2".
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {71.93877551, 0, "72"},
        {72.5, 0, "73"},       // a half goes up
        {-1.5, 0, "-2"},       // and away from zero below it
        {-0.4, 0, "0"},        // no "-0"
        {24.95, 1, "25.0"},    // 24.95 is stored as 24.9499999..., the screen reads it as 24.95
        {24.94, 1, "24.9"},
        {23.6896, 1, "23.7"},
        {0.0, 1, "0.0"},
    };
    for (const Case& c : cases) {
        // The trace names both the value and the decimals, so a failing row is identified even
        // when two rows share a value.
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.decimals << " decimals");
        EXPECT_EQ(WeightRules::FixedText(c.value, c.decimals).toStdString(), c.text);
    }
}

// The live panel, the result dialog and the card's record show one number: the weight rounded once.
TEST(WeightTexts, LivePanelResultAndCardShowTheSameWholeUnits)
{
    // One row drives three functions. LiveWeightText takes the integer force, while
    // ResultWeightText and CardWeightKilograms take the weight in kilograms. For example, 711 N /
    // 9.8 = 72.55 kg must read "73" on all three.
    struct Case {
        const char* what;
        int force;     // newtons (or the pound-scaled value)
        double weight; // what the result works on
        const char* text;
    };
    const Case cases[] = {
        {"empty platform", 0, 0.0, "0"},
        {"700 N is 71.43 kg", 700, 700 / 9.8, "71"},
        {"exactly 70.0 kg", 686, 686 / 9.8, "70"},
        {"70.51 kg", 691, 691 / 9.8, "71"},
        {"74.49 kg", 730, 730 / 9.8, "74"},
        {"a person of 72.6 kg", 711, 711 / 9.8, "73"},
        {"a little below zero", -3, -3 / 9.8, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // LiveWeightText gets the raw force, so the division by 9.8 happens inside it: 700 becomes
        // 71.43, shown as "71".
        EXPECT_EQ(WeightRules::LiveWeightText(c.force).toStdString(), c.text);
        EXPECT_EQ(WeightRules::ResultWeightText(c.weight).toStdString(), c.text);
        // CardWeightKilograms returns an integer, so std::to_string gives the digits with no
        // decimal part to compare.
        EXPECT_EQ(std::to_string(WeightRules::CardWeightKilograms(c.weight)), c.text);
    }
    // Weights no whole force reaches: exactly 72.0, x.49 and x.5.
    const std::pair<double, const char*> weights[] = {{72.0, "72"}, {72.49, "72"}, {72.5, "73"}, {71.99, "72"}};
    // These weights arrive only as doubles. 72.49 must stay 72, and both 72.5 and 71.99 must reach
    // their nearest whole number, so the result is rounded, not cut.
    for (const auto& [weight, text] : weights) {
        SCOPED_TRACE(weight);
        EXPECT_EQ(WeightRules::ResultWeightText(weight).toStdString(), text);
        EXPECT_EQ(std::to_string(WeightRules::CardWeightKilograms(weight)), text);
    }
}

// In pounds the force is scaled and then cut toward zero: 1541.85 gives 1541 and -1541.85 gives
// -1541, not -1542.
TEST(WeightTexts, ImperialForcesArePoundScaledAndCut)
{
    EXPECT_EQ(WeightRules::ScaledForce(700, true), 700);
    EXPECT_EQ(WeightRules::ScaledForce(700, false), 1541); // 1541.85
    EXPECT_EQ(WeightRules::ScaledForce(-700, false), -1541);
    EXPECT_EQ(WeightRules::LiveWeightText(WeightRules::ScaledForce(700, false)), "157"); // 157.24 lb
    // Forces of absurd gains stay within the integer range.
    EXPECT_EQ(WeightRules::ScaledForce(2147483647, false), 2147483647);
    EXPECT_EQ(WeightRules::ScaledForce(-2147483647 - 1, false), -2147483647 - 1);
    // 2147483647 / 9.8 = 219130984.4, which rounds to 219130984 with no overflow on the way.
    EXPECT_EQ(WeightRules::LiveWeightText(2147483647), "219130984");
    // CardResult works in tenths, so 2147483647 / 9.8 × 10 ≈ 2191309844 would pass INT_MAX. The
    // result is held at INT_MAX instead.
    EXPECT_EQ(WeightRules::CardResult(2147483647 / 9.8), 2147483647);
}

// ---- BMI

TEST(Bmi, MetricAndImperial)
{
    // BMI is kilograms over metres squared: 72.551 / 1.75² = 72.551 / 3.0625 ≈ 23.69.
    EXPECT_NEAR(*WeightRules::Bmi(72.551, 175, true), 23.6901, 1e-3);
    EXPECT_NEAR(*WeightRules::Bmi(90.0, 180, true), 27.7778, 1e-3);
    // Pounds are turned into kilograms with 0.454.
    EXPECT_NEAR(*WeightRules::Bmi(160.0, 175, false), 160.0 * 0.454 / (1.75 * 1.75), 1e-9);
}

// A height of zero or below gives no BMI in either unit, rather than a division by zero or a
// negative height.
TEST(Bmi, NoBmiWithoutAHeight)
{
    for (int height : {0, -1, -175}) {
        SCOPED_TRACE(height);
        EXPECT_FALSE(WeightRules::Bmi(72.0, height, true).has_value());
        EXPECT_FALSE(WeightRules::Bmi(160.0, height, false).has_value());
    }
    // With no BMI the text is "-" and the class title is dropped. With a value, the number and
    // title are joined by one space.
    EXPECT_EQ(WeightRules::BmiText(std::nullopt, QStringLiteral("Normal")), "-");
    EXPECT_EQ(WeightRules::BmiText(24.95, QStringLiteral("Normal")), "25.0 Normal");
}

// The class is that of the number shown: every edge is reached by the BMIs that read as the edge.
TEST(Bmi, TheClassIsThatOfTheShownNumber)
{
    // The class edges are 18.5, 25, 30, 35 and 40. Rows just below an edge that round up to it
    // check that the class follows the rounded number, so 18.46 shows "18.5" and is Normal.
    struct Case {
        double bmi;
        const char* text;
    };
    // 0.0 is still Underweight and 80.0 is still Obese Class III. No value falls outside the six
    // classes.
    const Case cases[] = {
        {0.0, "0.0 Underweight"},     {18.44, "18.4 Underweight"}, {18.46, "18.5 Normal"},
        {18.5, "18.5 Normal"},        {18.54, "18.5 Normal"},      {24.94, "24.9 Normal"},
        {24.96, "25.0 Overweight"},   {25.0, "25.0 Overweight"},   {25.04, "25.0 Overweight"},
        {29.94, "29.9 Overweight"},   {29.96, "30.0 Obese Class I"}, {30.0, "30.0 Obese Class I"},
        {30.04, "30.0 Obese Class I"}, {34.94, "34.9 Obese Class I"}, {34.96, "35.0 Obese Class II"},
        {35.0, "35.0 Obese Class II"}, {35.04, "35.0 Obese Class II"}, {39.94, "39.9 Obese Class II"},
        {39.96, "40.0 Obese Class III"}, {40.0, "40.0 Obese Class III"}, {40.04, "40.0 Obese Class III"},
        {24.95, "25.0 Overweight"},   {80.0, "80.0 Obese Class III"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bmi);
        // ClassOf picks the class from the BMI, ClassTitle gives its words, and BmiText joins them
        // to the one-decimal number.
        EXPECT_EQ(WeightRules::BmiText(c.bmi, BmiChart::ClassTitle(WeightRules::ClassOf(c.bmi))).toStdString(), c.text);
    }
}

TEST(CardValues, WholeKilogramsInTheRecordTenthsAsTheResult)
{
    struct Case {
        double kilograms;
        int record, result;
    };
    // The record is rounded to whole kilograms, but the result is cut to tenths. 72.551 kg gives
    // record 73 and result 725, not 726; 72.49 kg gives 72 and 724.
    const Case cases[] = {{72.5, 73, 725}, {711 / 9.8, 73, 725}, {72.49, 72, 724}, {0.0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kilograms);
        EXPECT_EQ(WeightRules::CardWeightKilograms(c.kilograms), c.record);
        EXPECT_EQ(WeightRules::CardResult(c.kilograms), c.result);
    }
}

// ---- height entry

std::string Shown(const HeightEntry& h)
{
    // In centimetres Inches() is not printed. In feet both parts are shown even when the inches
    // are 0.
    return h.Si() ? std::to_string(h.Height()) + " cm"
                  : std::to_string(h.Height()) + " ft " + std::to_string(h.Inches()) + " in";
}

TEST(HeightEntryTest, StartingHeights)
{
    // Default cuts 175 cm = 68.9 inches to 68 (5 ft 8 in), while ForPerson rounds the same height
    // to 69 (5 ft 9 in).
    EXPECT_EQ(Shown(HeightEntry::Default(true)), "175 cm");
    EXPECT_EQ(Shown(HeightEntry::Default(false)), "5 ft 8 in"); // 68.9 inches, cut
    struct Case {
        int cm;
        const char* imperial;
    };
    // ForPerson rounds to whole inches before splitting into feet. 152 cm = 59.84 in rounds to 60,
    // which is 5 ft 0 in and never 4 ft 12 in. Likewise 213 cm = 83.86 in gives 84, or 7 ft.
    const Case cases[] = {
        {175, "5 ft 9 in"},  // 68.9 rounds to 69
        {152, "5 ft 0 in"},  // 4 ft 11.84 in: 12 inches are a foot
        {182, "6 ft 0 in"},
        {213, "7 ft 0 in"},
        {180, "5 ft 11 in"},
        {0, "0 ft 0 in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cm);
        EXPECT_EQ(Shown(HeightEntry::ForPerson(c.cm, false)), c.imperial);
        // In centimetres ForPerson keeps the height unchanged; 0 cm is accepted too.
        EXPECT_EQ(Shown(HeightEntry::ForPerson(c.cm, true)), std::to_string(c.cm) + " cm");
    }
}

TEST(HeightEntryTest, ButtonsStayWithinTheBounds)
{
    enum Button { Up, Down, InchUp, InchDown };
    struct Case {
        const char* name;
        HeightEntry start;
        Button button;
        bool changes;
        const char* after;
    };
    // The bounds are 60 to 230 cm, and 0 ft 1 in to 10 ft 11 in. A step that would leave them is
    // refused whole, not clamped: 10 ft 0 in up would be 11 ft, so it stays put, while 9 ft 11 in
    // up reaches exactly 10 ft 11 in.
    const Case cases[] = {
        {"230 cm is the top", HeightEntry::Metric(230), Up, false, "230 cm"},
        {"229 cm up", HeightEntry::Metric(229), Up, true, "230 cm"},
        {"60 cm is the bottom", HeightEntry::Metric(60), Down, false, "60 cm"},
        {"61 cm down", HeightEntry::Metric(61), Down, true, "60 cm"},
        {"no inch buttons in cm", HeightEntry::Metric(175), InchUp, false, "175 cm"},
        {"no inch buttons in cm, down", HeightEntry::Metric(175), InchDown, false, "175 cm"},
        {"10 ft 11 in is the top", HeightEntry::Imperial(10, 11), InchUp, false, "10 ft 11 in"},
        {"10 ft 10 in up", HeightEntry::Imperial(10, 10), InchUp, true, "10 ft 11 in"},
        {"11 inches carry", HeightEntry::Imperial(5, 11), InchUp, true, "6 ft 0 in"},
        {"0 ft 1 in is the bottom", HeightEntry::Imperial(0, 1), InchDown, false, "0 ft 1 in"},
        {"borrow a foot", HeightEntry::Imperial(1, 0), InchDown, true, "0 ft 11 in"},
        {"11 ft would pass the top", HeightEntry::Imperial(10, 0), Up, false, "10 ft 0 in"},
        {"9 ft 11 in up", HeightEntry::Imperial(9, 11), Up, true, "10 ft 11 in"},
        {"no foot below 0 ft", HeightEntry::Imperial(0, 5), Down, false, "0 ft 5 in"},
        {"1 ft down would be 0 ft 0 in", HeightEntry::Imperial(1, 0), Down, false, "1 ft 0 in"},
        {"1 ft 1 in down", HeightEntry::Imperial(1, 1), Down, true, "0 ft 1 in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeightEntry h = c.start;
        bool changed = false;
        switch (c.button) {
        case Up: changed = h.Up(); break;
        case Down: changed = h.Down(); break;
        case InchUp: changed = h.InchUp(); break;
        case InchDown: changed = h.InchDown(); break;
        }
        // The returned flag says whether the height moved. A refused step must leave the height
        // exactly as it was.
        EXPECT_EQ(changed, c.changes);
        EXPECT_EQ(Shown(h), c.after);
    }
}

TEST(HeightEntryTest, HoldingAButtonNeverRunsPastTheEnds)
{
    HeightEntry h = HeightEntry::Default(false);
    // 300 presses each way is far more than the range holds. Both ends must hold, and InchUp and
    // Up are mixed so carries meet the foot limit.
    for (int i = 0; i < 300; ++i) {
        h.InchUp();
        h.Up();
    }
    EXPECT_EQ(Shown(h), "10 ft 11 in");
    for (int i = 0; i < 300; ++i) {
        h.InchDown();
        h.Down();
    }
    EXPECT_EQ(Shown(h), "0 ft 1 in");
    // TotalInches counts feet × 12 plus inches, so the bottom 0 ft 1 in is 1.
    EXPECT_EQ(h.TotalInches(), 1);
}

TEST(HeightEntryTest, CentimetresAndChartValues)
{
    // HeightCm cuts 172.72 to 172. ChartHeight in feet is the total inches, 5 × 12 + 8 = 68, and
    // in centimetres it is the centimetres.
    EXPECT_EQ(HeightEntry::Imperial(5, 8).HeightCm(), 172); // 68 x 2.54 = 172.72
    EXPECT_EQ(HeightEntry::Imperial(5, 8).ChartHeight(), 68);
    EXPECT_EQ(HeightEntry::Metric(175).HeightCm(), 175);
    EXPECT_EQ(HeightEntry::Metric(175).ChartHeight(), 175);
}

// ---- steadiness

class SteadyReadingTest : public ::testing::Test {
protected:
    // Each test begins from Start, which empties the window and the count.
    void SetUp() override { reading.Start(); }

    // One new sample every 20 ms.
    SteadyReading::Outcome Feed(int force)
    {
        // The clock moves 20 ms before every sample, so no call is taken for a repeat of the
        // previous time stamp.
        t += 20;
        return reading.Add(t, force);
    }
    std::vector<SteadyReading::Outcome> FeedMany(int n, int force)
    {
        std::vector<SteadyReading::Outcome> out;
        for (int i = 0; i < n; ++i)
            out.push_back(Feed(force));
        return out;
    }

    SteadyReading reading;
    std::uint32_t t = 0;
};

using Outcome = SteadyReading::Outcome;

TEST_F(SteadyReadingTest, StandingStillFinishesAfterTheWindowAndAboutThreeHundredReadings)
{
    // The whole run is 9 Filling, 1 Unsteady, 8 Steady, 1 Unsteady, 290 Steady and 1 Done. That is
    // 310 samples, or 6.2 s at 20 ms.
    const auto filling = FeedMany(9, 700);
    for (Outcome o : filling)
        EXPECT_EQ(o, Outcome::Filling);
    // The first whole window is measured against nothing: it starts the count at 10. Its tenth place
    // was never filled (it holds the zero of the start), so the sum jumps once more when that zero
    // leaves the window.
    EXPECT_EQ(Feed(700), Outcome::Unsteady);
    EXPECT_EQ(reading.WindowSum(), 6300);
    EXPECT_EQ(reading.Count(), 11);
    for (Outcome o : FeedMany(8, 700))
        EXPECT_EQ(o, Outcome::Steady);
    EXPECT_EQ(Feed(700), Outcome::Unsteady);
    EXPECT_EQ(reading.WindowSum(), 7000);
    int steady = 0;
    Outcome last = Outcome::Steady;
    while ((last = Feed(700)) == Outcome::Steady)
        ++steady;
    EXPECT_EQ(last, Outcome::Done);
    EXPECT_EQ(steady, 290);
}

TEST_F(SteadyReadingTest, SumsMustStayStrictlyWithinThirty)
{
    struct Case {
        int base;  // the window holds ten of these
        int force; // replaces one of them
        Outcome expected;
    };
    // The window holds ten samples, so with a base of 200 the sum is 2000. One sample of 229 moves
    // it by 29 and stays steady; 230 moves it by 30 and does not. The same holds downward with 171
    // and 170.
    const Case cases[] = {
        {200, 229, Outcome::Steady},   {200, 230, Outcome::Unsteady}, {200, 171, Outcome::Steady},
        {200, 170, Outcome::Unsteady}, {100, 99, Outcome::Unsteady} /* 999: nobody there */,
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " -> " << c.force);
        reading.Start();
        // Thirty samples are enough to fill the window and get past the start. The assertion
        // confirms all ten places hold the base.
        FeedMany(30, c.base);
        ASSERT_EQ(reading.WindowSum(), 10 * c.base);
        EXPECT_EQ(Feed(c.force), c.expected);
    }
}

TEST_F(SteadyReadingTest, ASumOfExactlyOneThousandIsSteadyButNeverFinishes)
{
    // A sum of exactly 1000 counts as steady, yet after 500 more samples, far beyond the 290 that
    // finish a still person, Done never comes.
    FeedMany(30, 100);
    for (Outcome o : FeedMany(500, 100))
        ASSERT_EQ(o, Outcome::Steady);
}

TEST_F(SteadyReadingTest, AMovementStartsTheCountAgain)
{
    FeedMany(200, 700);
    // One sample 100 N off moves the sum by 100. The count falls back to 11, the same value as
    // after the first whole window.
    EXPECT_EQ(Feed(800), Outcome::Unsteady);
    EXPECT_EQ(reading.Count(), 11);
}

TEST_F(SteadyReadingTest, RepeatedSamplesCountForNothing)
{
    FeedMany(100, 700);
    // Add with the same time stamp returns Repeated and leaves the count alone, so a stalled
    // stream cannot finish a measurement.
    const int count = reading.Count();
    // The stream stalls (or the measurement has ended): every tick sees the same sample.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(reading.Add(t, 700), Outcome::Repeated);
    EXPECT_EQ(reading.Count(), count);
    // Fresh samples count on from where they were.
    EXPECT_EQ(Feed(700), Outcome::Steady);
    EXPECT_EQ(reading.Count(), count + 1);
}

TEST_F(SteadyReadingTest, EveryStartZeroesTheWindow)
{
    // Samples of 5000 fill the window with large values, so any that survived Start would show in
    // the later sum.
    FeedMany(50, 5000);
    reading.Start();
    t = 0;
    EXPECT_EQ(reading.Add(0, 100), Outcome::Filling); // time 0 again counts: nothing seen since the start
    FeedMany(8, 100);
    Feed(100);
    // Nine values of 100 and the empty tenth place: nothing of the last measurement is summed.
    EXPECT_EQ(reading.WindowSum(), 900);
}


// ---- the BMI chart model

TEST(BmiChartModel, AxisRanges)
{
    struct Case {
        const char* name;
        std::optional<int> grams, cm;
        bool si;
        BmiChart::Ranges expected;
    };
    // lb and in are the unit factors. The imperial ranges are the metric ones multiplied by them.
    const double lb = WeightRules::kPoundsPerKilogram, in = WeightRules::kInchesPerCentimetre;
    // The default limits are 30–160 kg and 130–210 cm. A person outside them widens a limit to 10
    // past the value: 170 kg gives 180, 215 cm gives 225, and 120 cm gives 110. Grams are cut to
    // whole kilograms first, so 25.9 kg gives a minimum of 15.
    const Case cases[] = {
        {"nobody", std::nullopt, std::nullopt, true, {30, 160, 130, 210}},
        {"90 kg, 180 cm", 90000, 180, true, {30, 160, 130, 210}},
        {"170 kg, 215 cm", 170000, 215, true, {30, 180, 130, 225}},
        {"25.9 kg counts as 25, 120 cm", 25900, 120, true, {15, 160, 110, 210}},
        {"nobody, imperial", std::nullopt, std::nullopt, false, {30 * lb, 160 * lb, 130 * in, 210 * in}},
        {"170 kg, 215 cm, imperial", 170000, 215, false, {30 * lb, 180 * lb, 130 * in, 225 * in}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BmiChart::Ranges r = BmiChart::RangesFor(c.grams, c.cm, c.si);
        EXPECT_NEAR(r.weightMin, c.expected.weightMin, 1e-9);
        EXPECT_NEAR(r.weightMax, c.expected.weightMax, 1e-9);
        EXPECT_NEAR(r.heightMin, c.expected.heightMin, 1e-9);
        EXPECT_NEAR(r.heightMax, c.expected.heightMax, 1e-9);
    }
    // The imperial limits are also checked against fixed numbers, so a wrong factor cannot pass by
    // appearing on both sides.
    const BmiChart::Ranges imperial = BmiChart::RangesFor(std::nullopt, std::nullopt, false);
    EXPECT_NEAR(imperial.weightMin, 66.08, 0.005);
    EXPECT_NEAR(imperial.weightMax, 352.42, 0.005);
    EXPECT_NEAR(imperial.heightMin, 51.18, 0.005);
    EXPECT_NEAR(imperial.heightMax, 82.68, 0.005);
}

TEST(BmiChartModel, ClassAreasStackOverTheHeight)
{
    BmiChart chart;
    chart.Build(90000, 180, true);
    const auto& normal = *chart.areas()[int(BmiClass::Normal)];
    // There is one point per centimetre from 120 to 214 cm inclusive, which is 95 points.
    ASSERT_EQ(normal.points().size(), 95u); // 120 to 214 cm
    std::vector<double> base, top;
    chart.model().areaLevels(normal, base, top);
    // The points start at 120 cm, so index 60 is 180 cm.
    const std::size_t at180 = 180 - 120;
    EXPECT_EQ(normal.points()[at180].x(), 180.0);
    // At 1.8 m, h² = 3.24. The Normal band starts at 18.4 × 3.24, the same level where Underweight
    // ends, so the areas stack without gaps.
    EXPECT_NEAR(base[at180], 18.4 * 3.24, 1e-9); // 59.6 kg
    EXPECT_NEAR(top[at180], 24.9 * 3.24, 1e-9);  // 80.7 kg
    // The last class runs up to 200 kg.
    chart.model().areaLevels(*chart.areas()[int(BmiClass::Obese3)], base, top);
    EXPECT_NEAR(top[at180], 200.0, 1e-9);
    EXPECT_EQ(chart.model().leftAxis().minimum(), 30.0);
    EXPECT_EQ(chart.model().bottomAxis().maximum(), 210.0);
    EXPECT_EQ(chart.personModel().bottomAxis().maximum(), 210.0);

    chart.Build(std::nullopt, std::nullopt, false);
    const auto& under = *chart.areas()[int(BmiClass::Underweight)];
    // In feet the same area uses inches on x and pounds on y, each converted by the unit factors.
    EXPECT_NEAR(under.points()[at180].x(), 180 * WeightRules::kInchesPerCentimetre, 1e-9);
    EXPECT_NEAR(under.points()[at180].y(), 18.4 * 3.24 * WeightRules::kPoundsPerKilogram, 1e-9);
}

TEST(BmiChartModel, ImperialHeightLabelsInFeetAndInches)
{
    // Imperial labels split total inches into feet and inches: 70 is 5' 10" and 60 is 5' 0". In
    // centimetres the label is the plain number.
    EXPECT_EQ(BmiChart::HeightLabel(70, false), "5' 10\"");
    EXPECT_EQ(BmiChart::HeightLabel(60, false), "5' 0\"");
    EXPECT_EQ(BmiChart::HeightLabel(175, true), "175");
    BmiChart chart;
    chart.Build(std::nullopt, std::nullopt, false);
    EXPECT_EQ(chart.model().axisLabelText(port::ChartAxisId::Bottom, 70), "5' 10\"");
    EXPECT_EQ(chart.model().axisLabelText(port::ChartAxisId::Left, 150), "150");
    // Only the bottom axis uses the feet-and-inches label. The left axis shows plain pounds, and
    // the height ticks step by 5.
    EXPECT_EQ(chart.model().bottomAxis().increment(), 5.0);
}

TEST(BmiChartModel, ThePointMovesAndRepaintsOnlyWhenItChanges)
{
    BmiChart chart;
    int changes = 0;
    // Separate counters on the point's model and the static model show which one a change reaches.
    QObject::connect(&chart.personModel(), &port::ChartModel::changed, [&] { ++changes; });
    int staticChanges = 0;
    QObject::connect(&chart.model(), &port::ChartModel::changed, [&] { ++staticChanges; });
    chart.PlacePerson(175, 72.5);
    chart.PlacePerson(175, 72.5);
    // Placing the point at the same spot again emits nothing, so a repeated reading does not
    // repaint.
    EXPECT_EQ(changes, 1);
    chart.PlacePerson(176, 72.5);
    EXPECT_EQ(changes, 2);
    // Moving the point replaces it rather than adding one.
    ASSERT_EQ(chart.person().points().size(), 1u);
    chart.SetPersonSize(19);
    chart.SetPersonSize(19);
    // A size change emits once, and a repeat of the same size emits nothing.
    EXPECT_EQ(changes, 3);
    // The static model never reports a change from the point. That is what lets the chart draw its
    // areas once while only the point repaints.
    EXPECT_EQ(staticChanges, 0);
}

} // namespace
