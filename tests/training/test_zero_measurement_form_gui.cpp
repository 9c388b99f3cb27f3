// The zero measurement's window: its controls and texts from the language file, the OK picture driving the
// measurement (off while it runs), the bar, the results it closes with, and pictures of its states.
#include "tests/support/LabelFit.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/ZeroFakes.h"

#include "services/TextCtrl.h"
#include "training/forms/QtTrainerDialogs.h"
#include "training/forms/TZeroMeasurementForm.h"
#include "training/forms/TouchImage.h"

#include "platform/CQelPlatform.h"
#include "platform/MainThreadHandoff.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Returns the screenshot folder in the build tree, creating it on every call; a folder that
// already exists is left as it is.
QString ScreenshotFolder()
{
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Looks a text up in the loaded language file by window and key, so the tests compare against the
// file's wording instead of writing it out.
QString English(const char* window, const char* key)
{
    return TextCtrl::GetInstance().GetText(QString::fromLatin1(window), QString::fromLatin1(key));
}

// Every test gets a new form built on fakes: a fake platform, manual timers that advance only when
// told, and a sink that records messages.
class ZeroFormTest : public ::testing::Test {
protected:
    // Loaded once per suite, before any form is built, since a freshly built form already shows
    // texts from this file.
    static void SetUpTestSuite() { TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml")); }

    void SetUp() override
    {
        // The fakes are declared before form, so they are built before it and destroyed after it.
        form = std::make_unique<TZeroMeasurementForm>(nullptr, nullptr, ZeroEnvironment(platform, dialogs, timers, messages));
        // Starting from 0 lets later checks tell that a result of 1 or 2 was set by the form.
        form->setResult(0);
    }
    void Save(const char* name)
    {
        // The size check guards the screenshots' dimensions; EXPECT rather than ASSERT lets the
        // test go on when a save fails.
        const QImage shot = form->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(289, 276));
        EXPECT_TRUE(shot.save(ScreenshotFolder() + QLatin1Char('/') + QLatin1String(name)));
    }

    FakeZeroPlatform platform;
    // Reads the same language singleton as English, so dialog texts and expected texts come from
    // one file.
    QtTrainerDialogs dialogs{[](const QString& window, const QString& key) { return TextCtrl::GetInstance().GetText(window, key); }};
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    std::unique_ptr<TZeroMeasurementForm> form;
};

TEST_F(ZeroFormTest, ShowsTheInstructionAndTheOkPicture)
{
    EXPECT_EQ(form->objectName(), "ZeroMeasurementForm");
    EXPECT_EQ(form->size(), QSize(289, 276));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->ZeroLabel()->text(), English("ZeroMeasurementForm", "ZeroLabel"));
    EXPECT_FALSE(form->ZeroLabel()->text().isEmpty());
    EXPECT_FALSE(form->OkImage()->pixmap().isNull());
    EXPECT_FALSE(form->IconImage()->pixmap().isNull());
    // The bar counts milliseconds of timer time: after the timers advance 1000 ms it reads 1000.
    EXPECT_EQ(form->ProgressBar()->maximum(), 2500);
    EXPECT_GE(form->OkImage()->width(), 100); // a finger's width
    EXPECT_GE(form->OkImage()->height(), 60);
    form->show();
    // Checked after show, when the labels have their laid-out sizes; on failure the clipped labels
    // are printed one per line.
    EXPECT_TRUE(clippedLabels(*form).isEmpty()) << clippedLabels(*form).join(QLatin1Char('\n')).toStdString();
    Save("zero_measurement.png");
}

TEST_F(ZeroFormTest, OkMeasuresAndTheWindowClosesWithTheOffsetsTaken)
{
    form->show();
    form->OkImage()->touch();
    EXPECT_FALSE(form->OkImage()->isEnabled());
    EXPECT_TRUE(form->Measurement().IsMeasuring());
    timers.advance(1000);
    EXPECT_EQ(form->ProgressBar()->value(), 1000);
    Save("zero_measurement_running.png");

    form->reject(); // Escape does not leave a measurement running behind
    EXPECT_TRUE(form->isVisible());
    form->OkImage()->touch(); // off while measuring
    EXPECT_EQ(platform.bringUps.size(), 0u);

    // 101 samples, every one giving sensor s the value 1500 + s, so the mean per sensor is exactly
    // 1500 to 1503, which the board zeros must equal; the second argument is ignored.
    platform.Measured(101, [](int s, int) { return std::uint16_t(1500 + s); });
    platform.ReachEnd();
    // Result 1 marks a finished measurement whose offsets were taken.
    EXPECT_EQ(form->result(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(platform.boardZeros, (std::array<std::uint16_t, 4>{1500, 1501, 1502, 1503}));
}

TEST_F(ZeroFormTest, AFailedPlatformIsShownAndOkCloses)
{
    // Both the configuration and the bring-up fail, so the first touch ends in the error text
    // rather than a measurement.
    platform.configOk = false;
    platform.bringUpOk = false;
    form->show();
    form->OkImage()->touch();
    EXPECT_EQ(form->ZeroLabel()->text(), English("ErrorFrm", "_Platform_Failed"));
    EXPECT_TRUE(form->ProgressBar()->isHidden());
    EXPECT_TRUE(form->OkImage()->isEnabled());
    EXPECT_TRUE(clippedLabels(*form).isEmpty()) << clippedLabels(*form).join(QLatin1Char('\n')).toStdString();
    Save("zero_measurement_failed.png");
    // With the error shown, a second touch closes the window with result 2.
    form->OkImage()->touch();
    EXPECT_EQ(form->result(), 2);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ZeroFormTest, TooFewSamplesAreShownInTheWindow)
{
    form->show();
    form->OkImage()->touch();
    // A single sample is too few: the form shows the no-samples text, stays open and writes
    // nothing to the platform.
    platform.Measured(1, [](int, int) { return std::uint16_t(1); });
    platform.ReachEnd();
    EXPECT_EQ(form->ZeroLabel()->text(), English("ZeroMeasurementForm", "_No_Samples"));
    EXPECT_TRUE(clippedLabels(*form).isEmpty()) << clippedLabels(*form).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(platform.writes, 0);
}

// What the settings window runs: the window on a platform object, modal until it closes. A board whose
// parameter block names no sensors cannot be configured: the window says so and OK closes it.
TEST(ShowZeroMeasurement, RunsTheWindowModallyOnThePlatformObject)
{
    // This test has no fixture, so it loads the language file itself.
    TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml"));
    port::SteppedClock clock{1000};
    port::SimBridge sim{clock};
    sim.withBoard([](port::SimBoard& b) { b.setMemory(port::SimBoard::Memory{}); });
    DirectHandoff direct;
    CQelPlatform platform(sim, clock, direct);
    QString label;
    QTimer::singleShot(10000, [] { // never hang the run when the window did not come up as expected
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    // Runs once ShowZeroMeasurement has entered its modal loop; a failed ASSERT here only returns
    // from the lambda.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TZeroMeasurementForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The first touch fails on the board with no sensors and shows the error; the label is
        // kept before the second touch closes the window.
        form->OkImage()->touch();
        label = form->ZeroLabel()->text();
        form->OkImage()->touch();
    });
    // The modal call returns the window's result, 2 for the failed platform.
    EXPECT_EQ(ShowZeroMeasurement(nullptr, nullptr, &platform), 2);
    EXPECT_EQ(label, English("ErrorFrm", "_Platform_Failed"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // no hourglass left behind
}

} // namespace
