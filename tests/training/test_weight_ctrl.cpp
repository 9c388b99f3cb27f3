// The weight controller on a scripted platform with manual timers and a recording window: bring-up,
// heights, the live weight and the person's point, the steady reading and its result, the failures of
// each stage, and the weight written to the card record and, through the card client, to the card.
#include "tests/support/CardImageBuilder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/ScriptedPcsc.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/VirtualCard.h"
#include "tests/support/WeightFakes.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/PraxiConn.h"
#include "data/CQelPerson.h"
#include "services/CQelSettings.h"
#include "training/CQelBWeightCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace testsupport;

namespace {

// Height is in centimetres and weight in grams, so the default of 70000 is 70 kg.
std::shared_ptr<const CQelPerson> Person(int heightCm, int weightGrams = 70000)
{
    auto p = std::make_shared<CQelPerson>();
    p->SetFirstName(QStringLiteral("Anna"));
    p->SetLastName(QStringLiteral("Muster"));
    p->SetHeight(heightCm);
    p->SetWeight(weightGrams);
    return p;
}

class WeightCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CQelSettings is a process-wide singleton. The units are saved here and restored in
        // TearDown so other tests keep their setting. true selects metric, as Make's si flag
        // shows.
        savedUnits = CQelSettings::GetInstance().GetUnits();
        CQelSettings::GetInstance().SetUnits(true);
        env.trainer.platform = &platform;
        env.trainer.dialogs = &dialogs;
        env.trainer.card = &cardStatus;
        env.trainer.timers = &timers;
        env.trainer.clock = &clock;
        env.trainer.messages = &messages;
        env.cardCommands = &commands;
        env.card = &card;
        env.windows = &windows;
    }
    void TearDown() override
    {
        // The controller goes first, so it never runs with the units already put back.
        ctrl.reset();
        CQelSettings::GetInstance().SetUnits(savedUnits);
    }

    // fromCard is passed in both card positions. view is whatever the recording windows object got
    // from the controller being built.
    void Make(std::shared_ptr<const CQelPerson> person = nullptr, int fromCard = 0, bool si = true)
    {
        CQelSettings::GetInstance().SetUnits(si);
        ctrl = std::make_unique<CQelBWeightCtrl>(nullptr, std::move(person), nullptr, nullptr, fromCard, fromCard, env);
        view = windows.view;
    }

    // Stand and Stall hand off to StandingPerson, which feeds the platform and advances the manual
    // timers by ms.
    void Stand(int forceN, int ms) { person.Stand(forceN, ms); }
    void Stall(int ms) { person.Stall(ms); }

    bool savedUnits = true;
    ManualClock clock;
    ManualTimerFactory timers{&clock};
    FakeTrainerPlatform platform;
    RecordingDialogs dialogs;
    FixedCardStatus cardStatus;
    RecordingMessageSink messages;
    RecordingCardCommands commands;
    RecordingWeightWindows windows;
    Card card;
    WeightEnvironment env;
    std::unique_ptr<CQelBWeightCtrl> ctrl;
    RecordingWeightView* view = nullptr;
    // Declared after platform and timers, which it references. Members are built in declaration
    // order, so both exist before it.
    StandingPerson person{platform, timers};
};

// ---- construction and bring-up

TEST_F(WeightCtrlTest, HeightsAtTheStart)
{
    struct Case {
        const char* name;
        std::shared_ptr<const CQelPerson> person;
        bool si;
        const char* height;
        const char* inches;
        bool buttons;
        const char* caption;
    };
    // Without a person the height buttons work and the default is 175 cm or 5 ft 8 in. A person's
    // height is converted to the nearest inch: 175 cm is 68.9 in, shown as 5 ft 9 in, and 152 cm
    // is 59.8 in, shown as 5 ft 0 in.
    const Case cases[] = {
        {"nobody, cm", nullptr, true, "175", "0", true, "Weight Measurement"},
        {"nobody, ft", nullptr, false, "5", "8", true, "Weight Measurement"},
        {"person, cm", Person(168), true, "168", "0", false, "Weight Measurement - Anna Muster"},
        {"person, ft", Person(175), false, "5", "9", false, "Weight Measurement - Anna Muster"},
        {"person 152 cm, ft", Person(152), false, "5", "0", false, "Weight Measurement - Anna Muster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.person, 0, c.si);
        EXPECT_EQ(view->height, c.height);
        EXPECT_EQ(view->inches, c.inches);
        EXPECT_EQ(view->heightButtonsEnabled, c.buttons);
        EXPECT_EQ(view->caption, c.caption);
        // Building the controller does not start scanning.
        EXPECT_FALSE(ctrl->IsScanning());
        // Each case builds a fresh controller, so the old one is dropped first.
        ctrl.reset();
    }
}

TEST_F(WeightCtrlTest, AnUnloadedParameterBlockIsConnectedAndConfiguredAtConstruction)
{
    // Zero sensors means the parameter block has not been loaded yet. Construction must connect
    // and configure the platform, which leaves it with 4.
    platform.sensorCount = 0;
    Make();
    EXPECT_EQ(platform.sensorCount, 4);
    // The platform object's bring-up, asked to configure (its steps and the channel mask: tests/platform).
    ASSERT_EQ(platform.bringUps.size(), 1u);
    EXPECT_TRUE(platform.bringUps[0].configure);
}

TEST_F(WeightCtrlTest, PrepareBuildsTheChartAndRunsTheWindow)
{
    auto person = Person(180, 90000);
    Make(person);
    EXPECT_TRUE(ctrl->Prepare());
    EXPECT_EQ(view->charts, 1);
    EXPECT_EQ(view->chartPerson, person.get());
    EXPECT_EQ(view->modalRuns, 1);
    EXPECT_TRUE(dialogs.errorWindows.empty());
}

TEST_F(WeightCtrlTest, APlatformThatCannotBeBroughtUpShowsTheErrorWindow)
{
    Make();
    platform.configOk = false; // neither the configuration nor the reconnect's configuration works
    EXPECT_FALSE(ctrl->Prepare());
    EXPECT_EQ(dialogs.errorWindows, std::vector<QString>{"ErrorFrm/_Platform_Failed"});
    EXPECT_EQ(view->modalRuns, 0);
}

TEST_F(WeightCtrlTest, AFailedStartReportsTheLinkAndLeavesTheTimerOff)
{
    Make();
    platform.startOk = false;
    EXPECT_FALSE(ctrl->StartMeasurement());
    EXPECT_FALSE(ctrl->IsScanning());
    ASSERT_EQ(messages.texts().size(), 1u);
    // The report includes the platform's last status and the bytes it last received.
    EXPECT_EQ(messages.texts()[0], "Starting measurement failed!\r\nLast status: RESP_TimeOut\r\n7F 03 ");
}

TEST_F(WeightCtrlTest, StartingAgainStopsTheRunningMeasurementFirst)
{
    Make();
    ASSERT_TRUE(ctrl->StartMeasurement());
    // The measurement is asked to run for 180000 ms, which is 3 minutes.
    EXPECT_EQ(platform.durationMs, 180000u);
    ASSERT_TRUE(ctrl->StartMeasurement());
    EXPECT_EQ(platform.starts, 2);
    // The second start was preceded by exactly one stop, and scanning continues.
    EXPECT_EQ(platform.stops, 1);
    EXPECT_TRUE(ctrl->IsScanning());
}

// ---- the reading

TEST_F(WeightCtrlTest, StandingStillGivesTheResult)
{
    Make();
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(711, 3000);
    EXPECT_EQ(view->weight, "73"); // 72.55 kg
    EXPECT_TRUE(view->results.empty());
    // The result comes within 7 seconds of steady standing but not within 3.
    Stand(711, 4000);
    ASSERT_EQ(view->results.size(), 1u);
    EXPECT_EQ(view->results[0].weight, "73");
    // BMI: 72.55 / 1.75² = 72.55 / 3.0625 = 23.69, shown as 23.7.
    EXPECT_EQ(view->results[0].bmi, "23.7 Normal"); // 72.55 kg at 175 cm
    // The dimming layer was up while the result was shown and came down afterwards.
    EXPECT_EQ(view->results[0].layersUp, 1);
    EXPECT_EQ(view->layersUp, 0);
    EXPECT_EQ(view->startRestored, 1);
    EXPECT_FALSE(ctrl->IsScanning());
    EXPECT_TRUE(ctrl->IsDone());
    // The weight is the force divided by 9.8: 711 / 9.8 = 72.55 kg.
    EXPECT_NEAR(ctrl->Weight(), 711 / 9.8, 1e-9);
    // The progress bar ends at 250 when the reading is steady.
    EXPECT_EQ(view->progress.back(), 250);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(WeightCtrlTest, ThePointFollowsTheWeightAndShrinksOncePerSecond)
{
    Make();
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(700, 90);
    EXPECT_TRUE(ctrl->Chart().person().points().empty()); // the first 100 ms of a second move nothing
    Stand(700, 200);
    ASSERT_EQ(ctrl->Chart().person().points().size(), 1u);
    // The point's x is the height (175) and its y is the weight, 700 / 9.8 = 71.43.
    EXPECT_EQ(ctrl->Chart().person().points()[0].x(), 175.0);
    EXPECT_NEAR(ctrl->Chart().person().points()[0].y(), 71.43, 0.01);
    EXPECT_EQ(ctrl->Chart().PersonSize(), 20);
    Stand(700, 3000);
    // Three more seconds of steady standing shrink the point from 20 to 17, one step per second.
    EXPECT_EQ(ctrl->Chart().PersonSize(), 17);
    // A movement: the point is full size again and the bar back at 10.
    Stand(900, 20);
    EXPECT_EQ(ctrl->Chart().PersonSize(), 20);
    EXPECT_EQ(view->progress.back(), 10);
}

TEST_F(WeightCtrlTest, SteppingOffAndOnStartsTheCountAgain)
{
    Make();
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(711, 4000);
    // Zero force counts as stepping off and resets the steady count.
    Stand(0, 1000); // off: below the minimum sum, never steady
    Stand(711, 5000);
    // After stepping back on, 5 seconds are not enough; 6.2 seconds are. The count started again
    // instead of carrying over the earlier 4 seconds.
    EXPECT_TRUE(view->results.empty());
    Stand(711, 1200);
    ASSERT_EQ(view->results.size(), 1u);
}

TEST_F(WeightCtrlTest, AStalledStreamGivesNoResult)
{
    Make();
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(711, 1000);
    // A minute with no samples is not treated as an error. The controller keeps scanning, just
    // without a result.
    Stall(60000);
    EXPECT_TRUE(view->results.empty());
    EXPECT_TRUE(ctrl->IsScanning());
}

TEST_F(WeightCtrlTest, ImperialUnitsWorkInPounds)
{
    Make(nullptr, 0, false);
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(700, 7000);
    EXPECT_EQ(view->weight, "157"); // 1541 pound-scaled: 157.24 lb
    ASSERT_EQ(view->results.size(), 1u);
    EXPECT_EQ(view->results[0].weight, "157");
    // 157.24 lb x 0.454 at 5 ft 8 in (172 cm): 24.1
    EXPECT_EQ(view->results[0].bmi, "24.1 Normal");
    // After the result, Weight() is back in kilograms: 157.24 lb × 0.454 = 71.39.
    EXPECT_NEAR(ctrl->Weight(), 1541 / 9.8 * 0.454, 1e-9); // kilograms after the result
    ASSERT_FALSE(ctrl->Chart().person().points().empty());
    // In imperial units the point's x is the height in inches: 5 ft 8 in is 68.
    EXPECT_EQ(ctrl->Chart().person().points()[0].x(), 68.0); // inches
}

TEST_F(WeightCtrlTest, HeightButtonsMoveThePanelsAndThePoint)
{
    Make();
    // Each press adds one centimetre: five presses take 175 to 180.
    for (int i = 0; i < 5; ++i)
        ctrl->HeightUp();
    EXPECT_EQ(view->height, "180");
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(700, 300);
    EXPECT_EQ(ctrl->Chart().person().points()[0].x(), 180.0);

    ctrl.reset();
    Make(nullptr, 0, false);
    // Four inches on 5 ft 8 in reach 12 inches, which carry over into 6 ft 0 in. HeightDown then
    // removes one whole foot.
    ctrl->InchUp();
    ctrl->InchUp();
    ctrl->InchUp();
    ctrl->InchUp();
    EXPECT_EQ(view->height, "6");
    EXPECT_EQ(view->inches, "0");
    ctrl->HeightDown();
    EXPECT_EQ(view->height, "5");
}

// ---- failures of the stages

TEST_F(WeightCtrlTest, AFailingSampleReadStopsTheTimerWithItsMessage)
{
    Make();
    ASSERT_TRUE(ctrl->StartMeasurement());
    // From here on each sample read throws, so the next tick ends the measurement.
    platform.throwOnGet = true;
    Stand(700, 50);
    EXPECT_FALSE(ctrl->IsScanning());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "Error while GetSaveLastMeasurement()\r\nAccess violation\r\nLast status:RESP_TimeOut\r\n7F 03 ");
}

TEST_F(WeightCtrlTest, AnImpossibleForceStopsTheTimerWithItsMessage)
{
    Make();
    // Two gains near the float maximum push the summed force past the float range.
    platform.sensors[0].Gain = 3.0e38f; // the sum of the sensors overflows the float range
    platform.sensors[1].Gain = 3.0e38f;
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(700, 50);
    EXPECT_FALSE(ctrl->IsScanning());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].startsWith("Error while calculating coordinates!\r\n"));
}

TEST_F(WeightCtrlTest, AFailingResultDialogTakesTheDimmingLayerDown)
{
    Make();
    // The result view throws. The controller must still take the dimming layer down, restore the
    // start button and report the text of the exception.
    view->onShowResult = [] { throw std::runtime_error("no window"); };
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(711, 7000);
    ASSERT_EQ(view->results.size(), 1u);
    EXPECT_EQ(view->layersUp, 0);
    EXPECT_EQ(view->startRestored, 1);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "Error while showing measurement!\r\nno window");
}

TEST_F(WeightCtrlTest, NoBmiForAPersonWithoutHeight)
{
    // A height of 0 cm gives no BMI: "-" on the screen and an empty optional from Bmi().
    Make(Person(0), 1);
    ASSERT_TRUE(ctrl->StartMeasurement());
    Stand(711, 7000);
    ASSERT_EQ(view->results.size(), 1u);
    EXPECT_EQ(view->results[0].bmi, "-");
    EXPECT_FALSE(ctrl->Bmi().has_value());
}

// ---- the card

class WeightCardTest : public WeightCtrlTest {
protected:
    void SetUp() override
    {
        WeightCtrlTest::SetUp();
        // The card lists a chase exercise at 0 and the weight exercise at 1, and 1 is the current
        // one.
        Training weight;
        weight.Kind = EXERCISE_WEIGHT;
        weight.EntryIndex = 1;
        Training chase;
        chase.Kind = EXERCISE_CHASE;
        card.Exercises = {chase, weight};
        card.CurrentExercise = 1;
    }
    // The full 7-second steady reading used by the tests that follow, producing exactly one
    // result.
    void Measure(std::shared_ptr<const CQelPerson> person, int fromCard)
    {
        Make(std::move(person), fromCard);
        ASSERT_TRUE(ctrl->StartMeasurement());
        Stand(711, 7000);
        ASSERT_EQ(view->results.size(), 1u);
    }
};

TEST_F(WeightCardTest, AMeasurementFromTheCardStoresTheWeightAndMarksTheExercise)
{
    Measure(Person(175), 1);
    // The card's weight is rounded to whole kilograms (72.55 gives 73). The exercise result is 725
    // tenths, from 725.5.
    EXPECT_EQ(card.Weight, 73.0f); // 72.55 kg in whole kilograms
    EXPECT_EQ(card.Exercises[1].Done, 1);
    EXPECT_EQ(card.Exercises[1].HasResult, 1);
    EXPECT_EQ(card.Exercises[1].Result, 725);
    // The chase exercise at index 0 is left exactly as a default chase entry.
    EXPECT_EQ(card.Exercises[0], Training{.Kind = EXERCISE_CHASE});
    // Exactly one card command is queued, the weight write. Nothing is written to the card here.
    EXPECT_EQ(commands.commands, std::vector<int>{CARD_CMD_WRITE_WEIGHT});
    EXPECT_TRUE(dialogs.errorWindows.empty());
}

// The live panel, the result dialog and the card's record show the same whole kilograms (pounds on the
// screen with imperial units, the record in kilograms).
TEST_F(WeightCardTest, ScreenAndCardShowTheSameWeight)
{
    struct Case {
        const char* what;
        int force;
        bool si;
        const char* shown;
        float record;
    };
    // Whole kilograms are rounded to the nearest: 70.51 gives 71 and 71.43 gives 71. In pounds the
    // screen shows 157 while the record keeps 71 kg.
    const Case cases[] = {
        {"empty platform", 0, true, "0", 0.0f},
        {"700 N: 71.43 kg", 700, true, "71", 71.0f},
        {"686 N: exactly 70.0 kg", 686, true, "70", 70.0f},
        {"730 N: 74.49 kg", 730, true, "74", 74.0f},
        {"691 N: 70.51 kg", 691, true, "71", 71.0f},
        {"700 N in pounds: 157.24 lb, 71.39 kg", 700, false, "157", 71.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // -1 shows whether a case stored nothing. Every case here expects a value.
        card.Weight = -1.0f;
        Make(Person(175), 1, c.si);
        // Feeds one sample of kPointStepMs directly and then asks for the result, so no timer or
        // steady count is involved.
        ctrl->ShowMeasurement(CQelBWeightCtrl::kPointStepMs, 0, 0, c.force);
        ctrl->ShowResult();
        EXPECT_EQ(view->weight, c.shown);
        ASSERT_EQ(view->results.size(), 1u);
        EXPECT_EQ(view->results[0].weight, c.shown);
        EXPECT_EQ(card.Weight, c.record);
        if (c.si)
            EXPECT_EQ(view->results[0].weight, QString::number(card.Weight));
        ctrl.reset();
    }
}

TEST_F(WeightCardTest, WhatKeepsTheCardUnchanged)
{
    struct Case {
        const char* name;
        bool person;
        int fromCard, state, error;
        std::vector<QString> errors;
    };
    // A free measurement or no person leaves the card alone without an error. A missing card
    // reports an update failure even when the reader is also missing; a missing reader alone
    // reports a write failure.
    const Case cases[] = {
        {"free measurement", true, 0, CS_CARD_IN_READER, CE_NONE, {}},
        {"nobody", false, 1, CS_CARD_IN_READER, CE_NONE, {}},
        {"no card", true, 1, CS_NO_CARD, CE_NONE, {"ErrorFrm/_Card_Update_Failed"}},
        {"no reader", true, 1, CS_NOT_KNOWN, CE_NO_DEVICE, {"ErrorFrm/_Card_Write_Failed"}},
        {"no card and no reader", true, 1, CS_NO_CARD, CE_NO_DEVICE, {"ErrorFrm/_Card_Update_Failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cardStatus.state = c.state;
        cardStatus.error = c.error;
        dialogs.errorWindows.clear();
        // Restarts the scripted person and the platform's clock, so every case reads a fresh
        // stream from time zero.
        person.Restart();
        platform.elapsed = 0;
        Measure(c.person ? Person(175) : nullptr, c.fromCard);
        EXPECT_EQ(card.Weight, 0.0f);
        EXPECT_EQ(card.Exercises[1].Done, 0);
        EXPECT_EQ(card.Exercises[1].HasResult, 0);
        EXPECT_TRUE(commands.commands.empty());
        EXPECT_EQ(dialogs.errorWindows, c.errors);
        ctrl.reset();
    }
}

// The card client writes what the measurement left: the weight command changes the weight bytes only,
// the results write that follows when the exercise list closes adds the exercise's result.
TEST_F(WeightCardTest, TheCardGetsTheWeightAndTheResultAndNothingElse)
{
    const CardImageBuilder builder = CardImageBuilder().height(175).weightTenths(700)
                                         .entry({.kind = 2, .parameters = {1, 2, 3, 4, 5, 6}})
                                         .entry({.kind = 5});
    VirtualCardChip chip(builder.build());
    ScriptedPcsc pcsc;
    pcsc.chip = &chip;
    auto image = std::make_unique<CardImage>();
    // The connection is brought up in this order: reinit, a card-present status event, poll, then
    // reading the header, copying it and reading the exercises.
    PraxiConn conn(&card, image.get(), &pcsc, &clock);
    ASSERT_TRUE(conn.Reinit());
    pcsc.statusEvents.push_back({SCARD_S_SUCCESS, SCARD_STATE_CHANGED | SCARD_STATE_PRESENT});
    ASSERT_TRUE(conn.Poll());
    ASSERT_TRUE(conn.ReadHeader());
    ASSERT_TRUE(conn.CopyHeader());
    ASSERT_TRUE(conn.ReadExercises());
    ASSERT_EQ(card.Exercises.size(), 2u);
    card.CurrentExercise = 1; // the list started the weight exercise
    // A snapshot of the chip before the measurement, so each write can be checked byte by byte
    // against it.
    const Bytes before = chip.memory();

    Measure(Person(175), 1);
    ASSERT_EQ(commands.commands, std::vector<int>{CARD_CMD_WRITE_WEIGHT});

    // Command 1: the weight in tenths of a kilogram, nothing else.
    ASSERT_TRUE(conn.StoreWeight());
    ASSERT_TRUE(conn.WriteCard());
    ASSERT_EQ(conn.GetState(), CS_WRITE_OK);
    Bytes expected = before;
    // 73 kg is written as 730 tenths, low byte first, into the two weight bytes; every other byte
    // must stay as it was.
    expected[43] = 730 & 0xFF;
    expected[44] = 730 >> 8;
    EXPECT_EQ(chip.memory(), expected);

    // Command 2 (the list closing): the weight exercise's result, 725 tenths of a kilogram.
    ASSERT_TRUE(conn.StoreWeight());
    // The second write adds the result, 725, to entry 1 and leaves the weight bytes of the first
    // write unchanged.
    ASSERT_TRUE(conn.MarkResults());
    ASSERT_TRUE(conn.WriteCard());
    ASSERT_EQ(conn.GetState(), CS_WRITE_OK);
    EXPECT_EQ(chip.memory(), builder.withResult(expected, 1, 725));
}

} // namespace
