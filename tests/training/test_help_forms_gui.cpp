// The help windows of the Maze, Static Pattern and Stepper games (and the Chase game's on the same base) offscreen: their texts from the language
// file (and the default captions without a section), their pictures, every text whole inside the window,
// a modal showing that OK ends without waiting on a fade, and a picture of each for people to look at
// (build/screenshots/help_<window>.png).
#include "tests/support/ManualTimer.h"

#include "services/TextCtrl.h"
#include "training/MazePictures.h"
#include "training/StaticPattern.h"
#include "training/StaticPictures.h"
#include "training/forms/TChaseHelpForm.h"
#include "training/forms/TMazeHelpForm.h"
#include "training/forms/TStaticHelpForm.h"
#include "training/forms/TStepperHelpForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// Tests the help windows by building each form from a shared table, checking what it shows, and
// timing how its modal run ends. cases() holds one entry per window with two factories, the
// expected captions and the picture names. Every test walks that table except the Chase one, which
// builds its form directly. SetUp loads the English language file before each test, so texts
// compared with TextCtrl come from that file. The modal test injects a ManualTimerFactory whose
// timers only fire when driven, so any wait on a fade would show.
const QString kCross = QStringLiteral(
    "This picture shows your balance point on the platform. For example, when you lean forward, the blue bar above "
    "the middle grows. It helps you find a good standing position before you start.");

// One help window under test. window is both the form's object name and its section in the
// language file. make builds the form as the program does. makeWith injects a translator and a
// timer factory. The order of texts matters: the translator test expects captions to be asked for
// in exactly this order.
struct HelpCase {
    const char* window;
    std::function<std::unique_ptr<GameHelpForm>(QWidget*)> make;
    std::function<std::unique_ptr<GameHelpForm>(GameHelpForm::Translator, port::TimerFactory&)> makeWith;
    std::vector<std::pair<const char*, QString>> texts; // the game's texts besides the balance cross, as laid out
    std::vector<const char*> pictures;
};

// Binds a form type to both factories; makeWith always passes a null parent, so those forms are
// top-level.
template <class Form>
HelpCase helpCase(const char* window, std::vector<std::pair<const char*, QString>> texts,
                  std::vector<const char*> pictures)
{
    return {window, [](QWidget* parent) { return std::make_unique<Form>(parent); },
            [](GameHelpForm::Translator t, port::TimerFactory& timers) {
                return std::make_unique<Form>(nullptr, std::move(t), timers);
            },
            std::move(texts), std::move(pictures)};
}

// Built once on first call and shared by every test, so references and pointers into it stay valid
// for the whole run.
const std::vector<HelpCase>& cases()
{
    static const std::vector<HelpCase> all{
        helpCase<TMazeHelpForm>(
            "MazeHelpForm",
            {{"GoalLabel", "The Goal"},
             {"GoalStaticText",
              "In the Maze Trainer, the goal is to lead the Player to the Exit as fast as possible. You control the "
              "Player by leaning to the direction where you want to move. Checkpoints can be used to help to "
              "determine the route to the Exit."},
             {"ObjectsLabel", "The Objects"},
             {"PlayerLabel", "Player"},
             {"CheackpointLabel", "Checkpoint"},
             {"ExitLabel", "Exit"}},
            {"Image1", "Image2", "Image3", "Image4"}),
        helpCase<TStaticHelpForm>(
            "StaticHelpForm",
            {{"GoalLabel", "The Goal"},
             {"GoalStaticText",
              "In the Static Pattern Trainer, the goal is to lead the Player from target to target while staying "
              "on the track. You control the Player by leaning to the direction where you want to move."},
             {"ObjectsLabel", "The Objects"},
             {"PlayerLabel", "Player"},
             {"CheckpointLabel", "Checkpoint"}},
            {"Image1", "Image2", "Image4"}),
        helpCase<TStepperHelpForm>(
            "StepperHelpForm",
            {{"GoalLabel", "The Goal"},
             {"GoalStaticText",
              "In the Stepper Trainer, the goal is to step on the target corners as fast as possible. Normal "
              "leaning isn't enough. Star will indicate the target corner. The training will last for one minute."},
             {"ObjectsLabel", "The Objects"},
             {"TargetLabel", "Target Corner"},
             {"CopLabel", "Your balance point (centre of pressure)"}},
            {"Image1", "Image2", "Image4"}),
    };
    return all;
}

class HelpWindows : public ::testing::Test {
protected:
    // Reloaded before every test because one test replaces the loaded texts with LoadBytes, and
    // the TextCtrl singleton would otherwise keep that replacement for later tests.
    void SetUp() override { TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml")); }
};

TEST_F(HelpWindows, ShowTheirTextsWholeAndTheirPictures)
{
    const QString folder = QStringLiteral(KELVO_BINARY_DIR "/screenshots");
    // Creates the screenshot folder, and any missing parents, before the saves below.
    QDir().mkpath(folder);
    for (const HelpCase& c : cases()) {
        SCOPED_TRACE(c.window);
        const std::unique_ptr<GameHelpForm> help = c.make(nullptr);
        EXPECT_EQ(help->objectName(), QString::fromLatin1(c.window));
        EXPECT_TRUE(help->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(help->size(), QSize(GameHelpForm::kClientWidth, GameHelpForm::kClientHeight));

        auto texts = c.texts;
        // The balance-cross caption is common to every window and is asked for last, so it is
        // appended after the game's own texts.
        texts.emplace_back("PositionStaticText", kCross);
        // Equal counts mean no translated label goes unchecked by the loop below.
        ASSERT_EQ(help->TranslatedLabels().size(), texts.size());
        for (const auto& [name, text] : texts) {
            SCOPED_TRACE(name);
            QLabel* label = help->Text(name);
            ASSERT_NE(label, nullptr);
            // The expected text is the language file's entry under section window and key name.
            EXPECT_EQ(label->text(), TextCtrl::GetInstance().GetText(QString::fromLatin1(c.window), QString::fromLatin1(name)));
            EXPECT_FALSE(label->text().isEmpty());
            // Whole: the wrapped text fits its label, and the label lies inside the front panel above OK.
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            const QRect inWindow(label->mapTo(help.get(), QPoint(0, 0)), label->size());
            // The front panel excludes a strip of kShadowOffset pixels on the right and bottom,
            // where the shadow is drawn.
            EXPECT_TRUE(QRect(0, 0, help->width() - GameHelpForm::kShadowOffset,
                              help->height() - GameHelpForm::kShadowOffset)
                            .contains(inWindow));
            EXPECT_LT(inWindow.bottom(), help->OKButton()->mapTo(help.get(), QPoint(0, 0)).y());
        }
        for (const char* name : c.pictures) {
            SCOPED_TRACE(name);
            ASSERT_NE(help->Picture(name), nullptr);
            const QImage image = help->Picture(name)->pixmap().toImage();
            ASSERT_FALSE(image.isNull());
            // Something is drawn (a checkpoint donut is see-through in its middle).
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += image.pixelColor(x, y).alpha() > 0;
            EXPECT_GT(drawn, image.width() * image.height() / 20);
        }

        // grab renders the widget offscreen, so no window has to be shown for the screenshot.
        const QImage shot = help->grab().toImage();
        EXPECT_EQ(shot.size(), help->size());
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/help_") + QString::fromLatin1(c.window) +
                              QStringLiteral(".png")));
    }
}

TEST_F(HelpWindows, ShowTheVeryPicturesTheirGameDraws)
{
    // Each picture is the game's own, enlarged by a whole factor: every k-th pixel is the game's pixel.
    struct Row {
        const char* window;
        const char* picture;
        QImage game;
    };
    const MazePictures& maze = MazePictures::Painted();
    const Row rows[] = {
        {"MazeHelpForm", "Image1", maze.balls[7]},       // the ball, facing right
        {"MazeHelpForm", "Image2", maze.checkpoints[0]}, // a checkpoint donut
        {"MazeHelpForm", "Image3", maze.goal[0]},        // the door of the goal
        {"StaticHelpForm", "Image1", StaticPictures::Figure(StaticPattern::kStartPicture)},
        {"StaticHelpForm", "Image2", StaticPictures::Target(0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.window) + " " + row.picture);
        // Linear lookup by window name; the pointer stays valid because cases() is static.
        const HelpCase* c = nullptr;
        for (const HelpCase& candidate : cases())
            if (QLatin1String(candidate.window) == QLatin1String(row.window))
                c = &candidate;
        ASSERT_NE(c, nullptr);
        const std::unique_ptr<GameHelpForm> help = c->make(nullptr);
        const QImage shown = help->Picture(row.picture)->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage game = row.game.convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(game.isNull());
        // Integer division gives the factor. For example, a 19-pixel game image shown 57 wide
        // gives k = 3. A 58-wide picture would also give 3, but the size check below then fails.
        const int k = shown.width() / game.width();
        ASSERT_GE(k, 1);
        ASSERT_EQ(shown.size(), game.size() * k);
        int differing = 0;
        // Samples the top-left pixel of each k x k block, which must equal the game's pixel.
        for (int y = 0; y < game.height(); ++y)
            for (int x = 0; x < game.width(); ++x)
                differing += shown.pixel(x * k, y * k) != game.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // Large enough to see: the picture fills most of its box.
        EXPECT_GE(shown.height() * 10, help->Picture(row.picture)->height() * 8);
    }
}

TEST_F(HelpWindows, ChaseHelpShowsItsLanguageFileTextsWhole)
{
    // The Chase form is not in cases(), so it is built here with the language-file translator and
    // checked for its seven labels.
    TChaseHelpForm help(nullptr, GameHelpForm::LanguageFile());
    ASSERT_EQ(help.TranslatedLabels().size(), 7u);
    for (QLabel* label : help.TranslatedLabels()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_FALSE(label->text().isEmpty());
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        // Mapping (0, height) gives the label's bottom edge in window coordinates, which must lie
        // above OK's top.
        EXPECT_LT(label->mapTo(&help, QPoint(0, label->height())).y(), help.OKButton()->mapTo(&help, QPoint(0, 0)).y());
    }
    for (const char* name : {"Image1", "Image2", "Image4"})
        EXPECT_FALSE(help.Picture(name)->pixmap().isNull()) << name;
    // The folder was created by the first test, so this save relies on that test running earlier.
    EXPECT_TRUE(help.grab().toImage().save(QStringLiteral(KELVO_BINARY_DIR "/screenshots/help_ChaseHelpForm.png")));
}

TEST_F(HelpWindows, KeepTheDefaultCaptionsWithoutASectionInTheLanguageFile)
{
    // This file has only a MainForm section, so no help window finds its own section and each must
    // keep the captions built into it.
    TextCtrl::GetInstance().LoadBytes(
        "<KelvoTranslation><Control Name=\"MainForm\"><X>x</X></Control></KelvoTranslation>");
    for (const HelpCase& c : cases()) {
        SCOPED_TRACE(c.window);
        const std::unique_ptr<GameHelpForm> help = c.make(nullptr);
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(help->Text(name)->text(), text) << name;
        EXPECT_EQ(help->Text("PositionStaticText")->text(), kCross);
    }
}

TEST_F(HelpWindows, AskTheirOwnSectionForEveryControl)
{
    for (const HelpCase& c : cases()) {
        SCOPED_TRACE(c.window);
        std::vector<QString> asked;
        ManualTimerFactory timers;
        // The translator records every window/key pair it is asked for and answers with the key in
        // upper case, so the shown text proves the translator's answer is used.
        const auto help = c.makeWith(
            [&asked](const QString& window, const QString& key) {
                asked.push_back(window + QLatin1Char('/') + key);
                return key.toUpper();
            },
            timers);
        // One request per game text plus one for the balance cross, with no repeats.
        ASSERT_EQ(asked.size(), c.texts.size() + 1);
        for (std::size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(asked[i], QString::fromLatin1(c.window) + QLatin1Char('/') + QLatin1String(c.texts[i].first));
        EXPECT_EQ(asked.back(), QString::fromLatin1(c.window) + QStringLiteral("/PositionStaticText"));
        EXPECT_EQ(help->Text("GoalLabel")->text(), "GOALLABEL");
    }
}

TEST_F(HelpWindows, OkEndsTheModalShowingWithoutWaitingOnAFade)
{
    QWidget gameWindow;
    // A full-size parent like the game's window, used by the second loop.
    gameWindow.resize(1280, 1024);
    for (const HelpCase& c : cases()) {
        SCOPED_TRACE(c.window);
        // With timers that never fire, a fade that had started would never end: closing must not wait.
        ManualTimerFactory timers;
        const auto help = c.makeWith(GameHelpForm::LanguageFile(), timers);
        // A zero-delay single shot runs only once exec's event loop turns, so the click lands
        // inside the modal run. Tying it to help means it is dropped if the form is destroyed
        // first.
        QTimer::singleShot(0, help.get(), [&help] { help->OKButton()->click(); });
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(help->exec(), QDialog::Accepted);
        // Five seconds is a generous bound; a wait on a fade that never ends would hang instead.
        EXPECT_LT(elapsed.elapsed(), 5000);
        // After closing, no timer of the manual factory may still be active.
        EXPECT_EQ(timers.activeTimers(), 0u);
    }
    for (const HelpCase& c : cases()) {
        SCOPED_TRACE(c.window);
        // The second pass uses the program's own constructor and real timers, and must still end
        // as accepted.
        const auto help = c.make(&gameWindow); // the program's form, owned by the game window
        EXPECT_EQ(help->parentWidget(), &gameWindow);
        QTimer::singleShot(0, help.get(), [&help] { help->OKButton()->click(); });
        EXPECT_EQ(help->exec(), QDialog::Accepted);
    }
}

} // namespace
