// The weight windows offscreen: the unit layout, the start/stop picture (also when the start fails),
// the chart drawn once while only the point is repainted, the progress bar never painted inside a scan
// tick, the result dialog over the dimming layer that goes when it closes; and pictures for people to look at (build/screenshots/weight*.png).
#include "tests/support/CardReports.h"
#include "tests/support/ChartScreen.h"
#include "tests/support/LabelFit.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"
#include "tests/support/WeightFakes.h"

#include "data/CQelPerson.h"
#include "port/ChartRenderer.h"
#include "port/WindowPlacement.h"
#include "services/CQelSettings.h"
#include "services/TextCtrl.h"
#include "training/CQelBWeightCtrl.h"
#include "training/forms/BmiChartView.h"
#include "training/forms/FillBar.h"
#include "training/forms/TWeightForm.h"
#include "training/forms/TWeightResultForm.h"
#include "training/forms/TouchImage.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The program's texts (English) through the dialogs.
class EnglishDialogs : public RecordingDialogs {
public:
    QString Text(const QString& window, const QString& key) override
    {
        try {
            return TextCtrl::GetInstance().GetText(window, key);
        } catch (const std::exception&) {
            return QString();
        }
    }
};

QString ScreenshotFolder()
{
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

class WeightFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(loadEnglishTexts()); }

    void SetUp() override
    {
        savedUnits = CQelSettings::GetInstance().GetUnits();
        env.trainer.platform = &platform;
        env.trainer.dialogs = &dialogs;
        env.trainer.timers = &timers;
        env.trainer.clock = &clock;
        env.trainer.messages = &messages;
    }
    void TearDown() override
    {
        ctrl.reset();
        CQelSettings::GetInstance().SetUnits(savedUnits);
    }

    void Make(bool si, std::shared_ptr<const CQelPerson> person = nullptr)
    {
        CQelSettings::GetInstance().SetUnits(si);
        ctrl = std::make_unique<CQelBWeightCtrl>(nullptr, std::move(person), nullptr, nullptr, 0, 0, env);
        form = dynamic_cast<TWeightForm*>(ctrl->View());
        ASSERT_NE(form, nullptr);
        form->resize(1280, 1024);
        form->BuildBmiChart(ctrl->GetPerson());
    }

    void Stand(int forceN, int ms) { person.Stand(forceN, ms); }

    bool savedUnits = true;
    ManualClock clock;
    ManualTimerFactory timers{&clock};
    FakeTrainerPlatform platform;
    EnglishDialogs dialogs;
    RecordingMessageSink messages;
    WeightEnvironment env;
    std::unique_ptr<CQelBWeightCtrl> ctrl;
    TWeightForm* form = nullptr;
    StandingPerson person{platform, timers};
};

TEST_F(WeightFormsTest, UnitLayout)
{
    struct Case {
        bool si;
        bool inchesShown;
        const char* heightLabel;
        const char* weightLabel;
        const char* height;
        int heightWidth;
    };
    const Case cases[] = {{true, false, "Height (cm)", "Weight (kg)", "175", 153},
                          {false, true, "Height (ft, in)", "Weight (lbs)", "5", 41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.si ? "SI" : "imperial");
        Make(c.si);
        form->show();
        EXPECT_EQ(form->InchPanel()->isVisible(), c.inchesShown);
        EXPECT_EQ(form->InchUpButton()->isVisible(), c.inchesShown);
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("HeightLabel"))->text(), c.heightLabel);
        EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("WeightLabel"))->text(), c.weightLabel);
        EXPECT_EQ(form->HeightPanel()->text(), c.height);
        EXPECT_EQ(form->HeightPanel()->width(), c.heightWidth);
        EXPECT_EQ(ctrl->Chart().model().bottomAxis().title(), c.heightLabel);
        // The tallest height the buttons reach is shown whole (10 ft 11 in, 230 cm).
        for (int i = 0; i < 60; ++i) {
            ctrl->HeightUp();
            ctrl->InchUp();
        }
        EXPECT_EQ(form->HeightPanel()->text(), c.si ? "230" : "10");
        EXPECT_EQ(clippedLabels(*form).join(QStringLiteral("; ")).toStdString(), "");
        // Everything fits the window.
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->isVisible() && w->parentWidget() == form) {
                EXPECT_TRUE(form->rect().contains(w->geometry())) << w->objectName().toStdString();
            }
        }
        if (!c.si) {
            EXPECT_TRUE(form->grab().toImage().save(ScreenshotFolder() + QStringLiteral("/weight_imperial.png")));
        }
        form->hide();
        ctrl.reset();
    }
}

// As every window of the program: the program's title (a person's name after it), the screen covered
// within the window's limits, and no label cut, in either unit.
TEST_F(WeightFormsTest, CoversTheScreenUnderTheProgramsTitleWithEveryLabelWhole)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    struct Case {
        bool si;
        std::shared_ptr<const CQelPerson> person;
        const char* title;
    };
    auto ana = std::make_shared<CQelPerson>();
    ana->SetFirstName(QStringLiteral("Ana"));
    ana->SetLastName(QStringLiteral("Kovac"));
    ana->SetHeight(168);
    const Case cases[] = {{true, nullptr, "Kelvo"}, {false, nullptr, "Kelvo"}, {true, ana, "Kelvo - Ana Kovac"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(c.si ? ", cm" : ", ft"));
        CQelSettings::GetInstance().SetUnits(c.si);
        ctrl = std::make_unique<CQelBWeightCtrl>(nullptr, c.person, nullptr, nullptr, 0, 0, env);
        form = dynamic_cast<TWeightForm*>(ctrl->View());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle().toStdString(), c.title);
        EXPECT_EQ(form->geometry(), port::fitWindow(screen->availableGeometry(), form->minimumSize(), form->maximumSize()));
        EXPECT_EQ(clippedLabels(*form).join(QStringLiteral("; ")).toStdString(), "");
        ctrl.reset();
    }
}

TEST_F(WeightFormsTest, HeightButtonsAreOffForAPerson)
{
    auto person = std::make_shared<CQelPerson>();
    person->SetFirstName(QStringLiteral("Ana"));
    person->SetLastName(QStringLiteral("Kovac"));
    person->SetHeight(168);
    person->SetWeight(64000);
    Make(true, person);
    EXPECT_FALSE(form->UpButton()->isEnabled());
    EXPECT_EQ(form->HeightPanel()->text(), "168");
    EXPECT_TRUE(form->windowTitle().endsWith(" - Ana Kovac"));
}

TEST_F(WeightFormsTest, StartStopAndAFailedStart)
{
    Make(true);
    form->StartImage()->touch();
    EXPECT_EQ(form->StartLabel()->text(), "STOP");
    EXPECT_TRUE(ctrl->IsScanning());
    form->StartImage()->touch(); // now the stop picture
    EXPECT_EQ(form->StartLabel()->text(), "MEASURE");
    EXPECT_FALSE(ctrl->IsScanning());

    platform.startOk = false;
    form->StartImage()->touch();
    EXPECT_EQ(form->StartLabel()->text(), "MEASURE"); // nothing runs that it could stop
    EXPECT_EQ(messages.messages.size(), 1u);
    platform.startOk = true;
    form->StartImage()->touch();
    EXPECT_TRUE(ctrl->IsScanning()); // the picture started again, it did not "stop"
}

TEST_F(WeightFormsTest, TheHeightButtonsStepOncePerClick)
{
    Make(false);
    form->InchUpButton()->click();
    EXPECT_EQ(form->InchPanel()->text(), "9");
    form->UpButton()->click();
    EXPECT_EQ(form->HeightPanel()->text(), "6");
}

TEST_F(WeightFormsTest, MidMeasurementOnlyThePointIsRepainted)
{
    Make(true);
    form->show();
    QApplication::processEvents();
    BmiChartView* chart = form->ViewChart();
    const int rendersBefore = chart->StaticRenders();
    EXPECT_EQ(rendersBefore, 1);

    form->StartImage()->touch();
    Stand(711, 2500);
    QApplication::processEvents();
    EXPECT_EQ(chart->StaticRenders(), rendersBefore); // the areas, grid and axes were not drawn again
    const QRect repainted = chart->LastPointUpdate();
    EXPECT_FALSE(repainted.isEmpty());
    EXPECT_LE(repainted.width(), 48);
    EXPECT_LE(repainted.height(), 48);
    EXPECT_EQ(form->WeightPanel()->text(), "73");
    EXPECT_GT(form->ProgressBar()->value(), 10);
    EXPECT_EQ(ctrl->Chart().PersonSize(), 18); // one pixel less at 1 s and at 2 s

    const QImage shot = form->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 1024));
    EXPECT_TRUE(shot.save(ScreenshotFolder() + QStringLiteral("/weight.png")));
    // The point is black on the normal area (green) where 72.5 kg meets 175 cm.
    const QRect plot = chart->PlotRect();
    const port::ChartMapper mapper = port::ChartRenderer::mapper(ctrl->Chart().personModel(), plot, chart);
    const QPoint centre = mapper.toPixelRounded(QPointF(175, 711 / 9.8)) + chart->geometry().topLeft();
    EXPECT_EQ(shot.pixelColor(centre), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(centre + QPoint(0, 30)), BmiChart::ClassColour(BmiClass::Normal));
    // The legend squares carry the class colours.
    for (int i = 0; i < 6; ++i) {
        const QWidget* square = form->findChild<QWidget*>(QStringLiteral("L%1Panel").arg(i + 1));
        ASSERT_NE(square, nullptr);
        const QPoint middle = square->mapTo(form, square->rect().center());
        EXPECT_EQ(shot.pixelColor(middle), BmiChart::ClassColour(BmiClass(i))) << i;
    }
    form->hide();
}

// A step of one, a jump back to the restart of the steady count, a jump to the end: each is painted with
// the window's next repaint, none inside the call (that is, inside the scan tick), and only the columns
// between the old and the new filled width are painted again.
TEST_F(WeightFormsTest, TheProgressBarPaintsOnlyWhatChangedWithTheNextRepaint)
{
    Make(true);
    form->show();
    flushRepaints();
    FillBar* bar = form->ProgressBar();
    PaintRecorder paints(bar);
    const int positions[] = {1, 2, 200, 10, 11, CQelBWeightCtrl::kProgressMax, 0};
    for (int position : positions) {
        SCOPED_TRACE(position);
        paints.regions.clear();
        const int before = bar->FilledWidth();
        form->SetProgress(position);
        EXPECT_EQ(bar->value(), position);
        EXPECT_TRUE(paints.regions.empty());
        flushRepaints();
        ASSERT_EQ(paints.regions.size(), 1u);
        const QRect painted = paints.regions[0].boundingRect();
        EXPECT_EQ(painted, QRect(1 + std::min(before, bar->FilledWidth()), 1, std::abs(bar->FilledWidth() - before),
                                 bar->height() - 2));
        EXPECT_TRUE(samePixels(shownPixels(*bar), bar->grab().toImage().convertToFormat(QImage::Format_RGB32)));
    }
    paints.regions.clear();
    form->SetProgress(0); // no change: nothing to paint
    flushRepaints();
    EXPECT_TRUE(paints.regions.empty());
    form->hide();
}

// A value that moves the filled part by less than a pixel paints nothing; the picture is the frame, the
// filled part and the empty part.
TEST(FillBarTest, PaintsOnlyWhenTheFilledWidthChanges)
{
    QWidget window;
    window.resize(200, 40);
    auto* bar = new FillBar(&window);
    bar->setGeometry(10, 10, 102, 17); // 100 pixels inside the frame
    bar->setRange(0, 250);
    window.show();
    flushRepaints();
    PaintRecorder paints(bar);
    struct Case {
        int value, filled;
        bool painted;
    };
    const Case cases[] = {{1, 0, false}, {2, 0, false}, {3, 1, true}, {4, 1, false}, {250, 100, true},
                          {300, 100, false}, {-5, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        paints.regions.clear();
        bar->setValue(c.value);
        flushRepaints();
        EXPECT_EQ(bar->FilledWidth(), c.filled);
        EXPECT_EQ(!paints.regions.empty(), c.painted);
    }
    bar->setValue(125);
    flushRepaints();
    const QImage shown = shownPixels(*bar);
    EXPECT_EQ(shown.pixelColor(0, 8), FillBar::kFrame);
    EXPECT_EQ(shown.pixelColor(50, 0), FillBar::kFrame);
    EXPECT_EQ(shown.pixelColor(1, 8), FillBar::kFill);
    EXPECT_EQ(shown.pixelColor(50, 8), FillBar::kFill);
    EXPECT_EQ(shown.pixelColor(51, 8), FillBar::kEmpty);
    EXPECT_EQ(shown.pixelColor(100, 15), FillBar::kEmpty);
    EXPECT_EQ(shown.pixelColor(101, 8), FillBar::kFrame);
}

TEST_F(WeightFormsTest, TheResultDialogShowsOverTheDimmedWindowWhichClearsAfterwards)
{
    Make(true);
    form->move(300, 40); // away from the desktop's centre
    form->show();
    form->StartImage()->touch();
    bool seen = false;
    QTimer::singleShot(0, form, [&] {
        QDialog* dialog = form->ResultDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(form->DimmingWidget(), nullptr);
        EXPECT_TRUE(form->DimmingWidget()->isVisible());
        EXPECT_EQ(form->StartLabel()->text(), "MEASURE");
        auto* result = dynamic_cast<TWeightResultForm*>(dialog);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->WeightResultLabel()->text(), "73");
        EXPECT_EQ(result->BMIResultLabel()->text(), "23.7 Normal");
        EXPECT_EQ(result->WeightUnitLabel()->text(), "Weight (kg):");
        EXPECT_EQ(dialog->geometry().center(), form->geometry().center()); // centred on the window
        EXPECT_TRUE(form->grab().toImage().save(ScreenshotFolder() + QStringLiteral("/weight_dimmed.png")));
        const QImage shot = dialog->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(711, 465));
        EXPECT_TRUE(shot.save(ScreenshotFolder() + QStringLiteral("/weight_result.png")));
        seen = true;
        result->OKButton()->click();
    });
    Stand(711, 7000);
    EXPECT_TRUE(seen);
    EXPECT_EQ(form->DimmingWidget(), nullptr);
    EXPECT_EQ(form->ResultDialog(), nullptr);
    EXPECT_FALSE(ctrl->IsScanning());
    form->hide();
}

TEST(WeightResultForm, ImperialUnitAndOk)
{
    ASSERT_TRUE(loadEnglishTexts());
    TWeightResultForm dialog(nullptr,
                             [](const QString& window, const QString& key) {
                                 return TextCtrl::GetInstance().GetText(window, key);
                             },
                             false);
    EXPECT_EQ(dialog.WeightUnitLabel()->text(), "Weight (lbs):");
    QTimer::singleShot(0, &dialog, [&] { dialog.OKButton()->click(); });
    EXPECT_EQ(dialog.exec(), 1);
}

} // namespace
