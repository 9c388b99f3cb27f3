// The splash screen's progress lines, the main menu's exit gesture, fitted fonts, version and logo.
#include "services/CQelSettings.h"
#include "app/MainMenuModel.h"
#include "services/TextCtrl.h"
#include "app/forms/TEnterPasswordForm.h"
#include "app/forms/TMainMenuForm.h"
#include "app/forms/TSplashForm.h"
#include "tests/support/LabelFit.h"
#include "tests/support/LanguageFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "training/forms/TouchImage.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A touch: a left-button press and release sent to the widget.
void touch(QWidget* widget, QPoint at = QPoint(5, 5))
{
    // The points are converted to floating point for the QMouseEvent constructor that takes local
    // and global positions.
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so the effect of a touch can be checked on the next
    // line without running the event loop.
    QCoreApplication::sendEvent(widget, &press);
    // The release event carries no held buttons, because no button is down once the left one is
    // released.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

void loadEnglish()
{
    // Loads the English texts from the source tree into the process-wide TextCtrl. Tests that load
    // other texts call this again afterwards so later tests see English.
    TextCtrl::GetInstance().Load(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
}

// Host that counts the splash's calls back and records every panel it asks for, in order.
struct SplashHostLog final : SplashHost {
    bool Initialize() override
    {
        ++initializes;
        // Reports start-up as successful so the splash goes on to its progress steps.
        return true;
    }
    void ShowPanel(int panel) override { panels.push_back(panel); }
    void ShowSettings() override { ++settings; }
    void PlayClick() override { ++clicks; }
    int initializes = 0;
    int settings = 0;
    int clicks = 0;
    std::vector<int> panels;
};

TEST(SplashForm, ProgressLinesForDatabaseAndCardReaderOnAndOff)
{
    loadEnglish();
    struct Case {
        bool database;
        bool cardReader;
    };
    // All four combinations of database and card reader, since each line's visibility and suffix
    // depend on them.
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "database " << c.database << " card reader " << c.cardReader);
        CQelSettings settings;
        settings.SetDatabaseConnection(c.database);
        settings.SetCardReader(c.cardReader);
        SplashHostLog host;
        testsupport::ManualClock clock;
        testsupport::ManualTimerFactory timers(&clock);
        TSplashForm splash(nullptr, host, settings, timers, clock);
        const QString db = splash.DatabaseLabel()->text();
        const QString platform = splash.PlatformLabel()->text();
        const QString sc = splash.SCLabel()->text();
        // Before any progress only the database line can show, and only when the database
        // connection is on.
        EXPECT_EQ(splash.DatabaseLabel()->isVisibleTo(&splash), c.database);
        EXPECT_FALSE(splash.PlatformLabel()->isVisibleTo(&splash));
        EXPECT_FALSE(splash.SCLabel()->isVisibleTo(&splash));

        // The load timer runs the start-up work once, a second after the splash shows.
        splash.FormShow();
        // The timers are driven by hand. Nothing runs at 999 ms, the start-up work runs exactly at
        // 1000 ms, and it never runs again afterwards.
        timers.advance(999);
        EXPECT_EQ(host.initializes, 0);
        timers.advance(1);
        EXPECT_EQ(host.initializes, 1);
        timers.advance(5000);
        EXPECT_EQ(host.initializes, 1);

        const std::int64_t t0 = clock.nowMs();
        splash.ShowProgress(false);
        // A failed first step appends " failed" to the database line. When the database is off,
        // that line is hidden and keeps its text.
        EXPECT_EQ(splash.DatabaseLabel()->text(), c.database ? db + QStringLiteral(" failed") : db);
        EXPECT_TRUE(splash.PlatformLabel()->isVisibleTo(&splash));
        // With the database line shown, the failure takes 500 ms of the manual clock. Without that
        // line no time passes.
        EXPECT_EQ(clock.nowMs() - t0, c.database ? 500 : 0);

        // The second step marks the platform line " OK" and shows the card-reader line only when a
        // reader is configured. The splash is not ready yet.
        splash.ShowProgress(true);
        EXPECT_EQ(splash.PlatformLabel()->text(), platform + QStringLiteral(" OK"));
        EXPECT_EQ(splash.SCLabel()->isVisibleTo(&splash), c.cardReader);
        EXPECT_FALSE(splash.IsReady());
        EXPECT_FALSE(splash.SettingsSpeedButton()->isEnabled());
        EXPECT_FALSE(splash.KeyLabel()->isVisibleTo(&splash));

        // A touch before the third step does nothing.
        touch(&splash, QPoint(100, 100));
        EXPECT_TRUE(host.panels.empty());

        // The third step completes start-up: the splash is ready, the settings button is enabled
        // and the prompt shows. The card-reader line gets " OK" only when it exists.
        splash.ShowProgress(true);
        EXPECT_EQ(splash.SCLabel()->text(), c.cardReader ? sc + QStringLiteral(" OK") : sc);
        EXPECT_TRUE(splash.IsReady());
        EXPECT_TRUE(splash.SettingsSpeedButton()->isEnabled());
        EXPECT_TRUE(splash.KeyLabel()->isVisibleTo(&splash));

        // Later steps change nothing.
        splash.ShowProgress(false);
        // A fourth call leaves the platform line as it was.
        EXPECT_EQ(splash.PlatformLabel()->text(), platform + QStringLiteral(" OK"));

        // The prompt blinks: hidden after 2 s, shown 1.5 s later.
        timers.advance(2000);
        EXPECT_FALSE(splash.KeyLabel()->isVisibleTo(&splash));
        timers.advance(1500);
        EXPECT_TRUE(splash.KeyLabel()->isVisibleTo(&splash));

        touch(&splash, QPoint(100, 100));
        // Once the splash is ready, a touch asks the host for panel 1.
        EXPECT_EQ(host.panels, std::vector<int>{1});
        // A touch on a label reaches the splash too.
        touch(splash.DatabaseLabel());
        EXPECT_EQ(host.panels.size(), 2u);

        // The settings button both plays a click and opens the settings through the host.
        splash.SettingsSpeedButton()->click();
        EXPECT_EQ(host.clicks, 1);
        EXPECT_EQ(host.settings, 1);

        // Translating again drops the suffixes.
        splash.Translate();
        EXPECT_EQ(splash.PlatformLabel()->text(), platform);
    }
}

// Host that records each started game by name, with "!" added when the game is started from a
// card, and counts quits and clicks.
struct MenuHostLog final : MenuHost {
    void StartMaze(bool fromCard) override { starts.push_back("maze" + std::string(fromCard ? "!" : "")); }
    void StartChase(bool fromCard) override { starts.push_back("chase" + std::string(fromCard ? "!" : "")); }
    void StartStatic(bool) override { starts.push_back("static"); }
    void StartTennis(bool) override { starts.push_back("tennis"); }
    void StartStepper(bool) override { starts.push_back("stepper"); }
    void StartWeight(bool) override { starts.push_back("weight"); }
    void Quit() override { ++quits; }
    void PlayClick() override { ++clicks; }
    std::vector<std::string> starts;
    int quits = 0;
    int clicks = 0;
};

// A language file without one of the blocks these windows read: every text of that window is empty, and
// no exception leaves a handler of the event loop.
TEST(ShellWindows, ALanguageFileWithoutTheirBlockLeavesTheirTextsEmpty)
{
    // Each pass removes one block from the English file. The window whose block is missing must
    // come up with empty texts, and the other window with its own texts.
    for (const char* block : {"SplashForm", "MainMenuForm"}) {
        SCOPED_TRACE(block);
        TextCtrl::GetInstance().LoadBytes(testsupport::withoutBlock(testsupport::englishLanguageFile(), block));
        CQelSettings settings;
        settings.SetDatabaseConnection(true);
        SplashHostLog host;
        testsupport::ManualClock clock;
        testsupport::ManualTimerFactory timers(&clock);
        std::unique_ptr<TSplashForm> splash;
        ASSERT_NO_THROW(splash = std::make_unique<TSplashForm>(nullptr, host, settings, timers, clock));
        // Runs all three start-up steps. Reaching the ready state must not depend on the texts
        // being present.
        EXPECT_NO_THROW(for (int i = 0; i < 3; ++i) splash->ShowProgress(true));
        EXPECT_TRUE(splash->IsReady());
        // The prompt is empty only when the splash block is missing.
        EXPECT_EQ(splash->KeyLabel()->text().isEmpty(), std::string(block) == "SplashForm");
        MenuHostLog menuHost;
        std::unique_ptr<TMainMenuForm> menu;
        // The menu must build and translate without throwing even when its block is missing.
        ASSERT_NO_THROW(menu = std::make_unique<TMainMenuForm>(nullptr, menuHost, settings, QString(), timers));
        EXPECT_NO_THROW(menu->Translate());
        EXPECT_EQ(menu->findChild<QLabel*>(QStringLiteral("HelpLabel"))->text().isEmpty(),
                  std::string(block) == "MainMenuForm");
    }
    // Restores the full English texts for the tests that follow, since TextCtrl keeps them
    // process-wide.
    loadEnglish();
}

// Every label of the shell's windows shows its whole text in the project's font.
TEST(ShellWindows, NoLabelIsCutOff)
{
    loadEnglish();
    CQelSettings settings;
    settings.SetDatabaseConnection(true);
    SplashHostLog splashHost;
    MenuHostLog menuHost;
    testsupport::ManualClock clock;
    testsupport::ManualTimerFactory timers(&clock);
    TSplashForm splash(nullptr, splashHost, settings, timers, clock);
    for (int i = 0; i < 3; ++i)
        splash.ShowProgress(false);  // the longest lines: with their suffixes
    // A logo folder that does not exist, so no picture is loaded.
    TMainMenuForm menu(nullptr, menuHost, settings, QStringLiteral("/nonexistent"), timers);
    TEnterPasswordForm password(nullptr);
    const std::pair<const char*, QWidget*> windows[] = {
        {"splash", &splash}, {"menu", &menu}, {"password", &password}};
    for (const auto& [name, window] : windows) {
        SCOPED_TRACE(name);
        // clippedLabels lists the labels whose text is cut off. Each window must give an empty
        // list.
        EXPECT_EQ(testsupport::clippedLabels(*window), QStringList());
    }
    EXPECT_TRUE(password.findChild<QLabel*>(QStringLiteral("Label1"))->font().families().contains("Carlito"));
}

// The exit gesture's areas sit in the menu's real corners at every size the main window may have, and
// touching them there in order quits.
TEST(MainMenuForm, TheExitCornersFollowTheWindowsSize)
{
    loadEnglish();
    struct Case {
        const char* name;
        QSize size;
    };
    // The design size and the extremes of the allowed range: 1264 to 1366 pixels wide and 768 to
    // 1024 high.
    const Case cases[] = {{"design size", {1280, 1024}}, {"smallest", {1264, 768}}, {"largest", {1366, 1024}},
                          {"wide and low", {1366, 768}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQelSettings settings;
        MenuHostLog host;
        testsupport::ManualClock clock;
        testsupport::ManualTimerFactory timers(&clock);
        TMainMenuForm menu(nullptr, host, settings, QStringLiteral("/nonexistent"), timers);
        menu.resize(c.size);
        // Shown so that layout and resize handling run before the corner areas are measured.
        menu.show();  // as the main window shows its panel
        const int w = c.size.width(), h = c.size.height();
        // Each corner area is 105 by 105 pixels. For example, at 1280 by 1024 the bottom-right
        // area starts at 1175, 919.
        const QRect expected[4] = {{0, 0, 105, 105}, {w - 105, 0, 105, 105}, {0, h - 105, 105, 105},
                                   {w - 105, h - 105, 105, 105}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(menu.Corner(i)->geometry(), expected[i]) << "S" << i + 1;
            // Besides matching the expected geometry, each area must lie wholly inside the menu.
            EXPECT_TRUE(menu.rect().contains(menu.Corner(i)->geometry())) << "S" << i + 1;
        }
        for (int i = 0; i < 4; ++i)
            menu.Corner(i)->touch();
        EXPECT_EQ(host.quits, 1);
    }
}

// On a main window narrower or wider than the design (1264 to 1366 pixels), the splash's and the menu's
// titles, the menu's logo and row of buttons, and the splash's settings button sit at the window's centre.
TEST(ShellWindows, TitleAndButtonRowAreCentredAtEveryWidth)
{
    loadEnglish();
    QTemporaryDir dir;
    QImage logo(200, 60, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    // A 200 by 60 red picture, so the menu has a logo to centre.
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("Clinic.png"))));
    // Twice the distance of a span's centre from the window's centre (whole pixels, either way).
    const auto offCentre = [](int left, int right, int width) { return left + right - width; };
    for (const int w : {1264, 1280, 1366}) {
        SCOPED_TRACE(w);
        CQelSettings settings;
        settings.SetLogo(QStringLiteral("Clinic.png"));
        testsupport::ManualClock clock;
        testsupport::ManualTimerFactory timers(&clock);
        MenuHostLog menuHost;
        TMainMenuForm menu(nullptr, menuHost, settings, dir.path(), timers);
        SplashHostLog splashHost;
        TSplashForm splash(nullptr, splashHost, settings, timers, clock);
        // Both panels get the same width, the way the main window sizes its panels.
        for (QWidget* panel : {static_cast<QWidget*>(&menu), static_cast<QWidget*>(&splash)}) {
            panel->resize(w, 1024);
            panel->show();   // as the main window shows its panels
        }
        const QRect head = menu.findChild<QLabel*>(QStringLiteral("HeadLabel"))->geometry();
        // Example: a title spanning x 0 to 1279 at width 1280 gives 0 + 1280 - 1280 = 0. The limit
        // of 2 lets the centre be one pixel off.
        EXPECT_LE(std::abs(offCentre(head.left(), head.right() + 1, w)), 2) << "menu title";
        EXPECT_EQ(head.width(), w) << "the title spans the whole width";
        const QRect first = menu.GameButton(TMainMenuForm::Chase)->geometry();
        const QRect last = menu.GameButton(TMainMenuForm::Weight)->geometry();
        // The first button (Chase) and the last (Weight) bound the row, so the whole row's span is
        // what must be centred.
        EXPECT_LE(std::abs(offCentre(first.left(), last.right() + 1, w)), 2) << "row of buttons";
        for (int b = 0; b < TMainMenuForm::ButtonCount; ++b) {
            const QRect button = menu.GameButton(TMainMenuForm::Button(b))->geometry();
            const QRect info = menu.InfoLabel(TMainMenuForm::Button(b))->geometry();
            // Compares sums of edges, which is twice the distance between the description's centre
            // and its button's centre.
            EXPECT_LE(std::abs(info.left() + info.right() - button.left() - button.right()), 2)
                << "description " << b << " under its button";
        }
        const QRect shownLogo = menu.LogoImage()->geometry();
        EXPECT_LE(std::abs(offCentre(shownLogo.left(), shownLogo.right() + 1, w)), 2) << "logo";
        // The version label only has to lie within the menu.
        EXPECT_TRUE(menu.rect().contains(menu.VersionLabel()->geometry())) << "version label";

        const QRect title = splash.findChild<QLabel*>(QStringLiteral("TitleLabel"))->geometry();
        EXPECT_LE(std::abs(offCentre(title.left(), title.right() + 1, w)), 2) << "splash title";
        EXPECT_EQ(title.width(), w);
        const QRect button = splash.SettingsSpeedButton()->geometry();
        EXPECT_LE(std::abs(offCentre(button.left(), button.right() + 1, w)), 2) << "settings button";
        // Every progress line spans the full width, so its centred text stays at the window's
        // centre.
        for (QLabel* line : {splash.DatabaseLabel(), splash.PlatformLabel(), splash.SCLabel(), splash.KeyLabel()})
            EXPECT_EQ(line->geometry().width(), w) << line->objectName().toStdString();
    }
}

TEST(ExitGesture, TheCornerSequenceTable)
{
    using T = ExitGesture::Touch;
    struct Case {
        const char* name;
        std::vector<T> touches;
        bool quits;
    };
    // In these cases, the four corners in order quit and a game button between them breaks the
    // sequence. S1 again restarts it, and a corner out of order resets it, so that only a later S1
    // starts over.
    const Case cases[] = {
        {"S1 S2 S3 S4", {T::S1, T::S2, T::S3, T::S4}, true},
        {"S1 S2 game S3 S4", {T::S1, T::S2, T::GameButton, T::S3, T::S4}, false},
        {"S1 S1 S2 S3 S4", {T::S1, T::S1, T::S2, T::S3, T::S4}, true},
        {"S2 first", {T::S2}, false},
        {"S2 S1 S2 S3 S4", {T::S2, T::S1, T::S2, T::S3, T::S4}, true},
        {"S1 S3", {T::S1, T::S3, T::S4}, false},
        {"S1 S2 S2", {T::S1, T::S2, T::S2, T::S3, T::S4}, false},
        {"S1 S2 S3 S1 S4", {T::S1, T::S2, T::S3, T::S1, T::S4}, false},
        {"S4 alone", {T::S4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model alone...
        ExitGesture gesture;
        bool quit = false;
        for (T t : c.touches)
            quit = gesture.Apply(t) || quit;
        EXPECT_EQ(quit, c.quits);

        // ...and through the menu's corner pictures and a game button.
        loadEnglish();
        CQelSettings settings;
        MenuHostLog host;
        // No clock here, because this test never advances the menu's timers.
        testsupport::ManualTimerFactory timers;
        TMainMenuForm menu(nullptr, host, settings, QStringLiteral("/nonexistent"), timers);
        for (T t : c.touches) {
            switch (t) {
            case T::S1: touch(menu.Corner(0)); break;
            case T::S2: touch(menu.Corner(1)); break;
            case T::S3: touch(menu.Corner(2)); break;
            case T::S4: touch(menu.Corner(3)); break;
            // A game button interrupts the sequence; Stepper is used for it. Its click also
            // records a start with the host, which this test does not check.
            case T::GameButton: menu.GameButton(TMainMenuForm::Stepper)->click(); break;
            }
        }
        // Through the menu, the quit must happen exactly when the model alone quit.
        EXPECT_EQ(host.quits, c.quits ? 1 : 0);
    }
}

TEST(MainMenuForm, ButtonsStartTheirGamesAndOnlyMazeAndTennisPlayNoClick)
{
    loadEnglish();
    CQelSettings settings;
    MenuHostLog host;
    testsupport::ManualTimerFactory timers;
    TMainMenuForm menu(nullptr, host, settings, QStringLiteral("/nonexistent"), timers);
    for (auto b : {TMainMenuForm::Chase, TMainMenuForm::Maze, TMainMenuForm::Tennis, TMainMenuForm::Static,
                   TMainMenuForm::Stepper, TMainMenuForm::Weight})
        menu.GameButton(b)->click();
    // The buttons were clicked without a card, so no name carries "!".
    EXPECT_EQ(host.starts, (std::vector<std::string>{"chase", "maze", "tennis", "static", "stepper", "weight"}));
    // Six buttons but only four clicks, because maze and tennis play none.
    EXPECT_EQ(host.clicks, 4);
    EXPECT_EQ(menu.VersionLabel()->text(), TMainMenuForm::VersionText());
    EXPECT_TRUE(menu.VersionLabel()->text().startsWith(QStringLiteral("Ver. ")));
    EXPECT_EQ(menu.VersionLabel()->text(), QStringLiteral("Ver. 1.0.7.0"));  // the release's file version
    EXPECT_GT(menu.VersionLabel()->text().size(), 5);
}

TEST(MainMenuForm, FontFittingTable)
{
    struct Case {
        int size;
        int longest;
        int fitted;
    };
    // Each row gives a base size and the length of the longest caption. Up to 6 characters the
    // size stays; from 7 on it shrinks, for example 24 at 7 gives 23 and 24 at 10 gives 20. The
    // last row uses base 32.
    for (const Case c : {Case{24, 0, 24}, Case{24, 5, 24}, Case{24, 6, 24}, Case{24, 7, 23}, Case{24, 8, 22},
                         Case{24, 9, 21}, Case{24, 10, 20}, Case{24, 17, 14}, Case{32, 12, 26}}) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.longest);
        EXPECT_EQ(FittedButtonFontSize(c.size, c.longest), c.fitted);
    }
    // The length in characters of the longest caption: "Stepper" has 7, and an empty caption
    // counts as 0.
    EXPECT_EQ(LongestCaptionLength({QStringLiteral("Chase"), QStringLiteral("Stepper"), QString()}), 7);

    // The menu shrinks all six buttons by the same amount for its longest caption.
    TextCtrl::GetInstance().LoadBytes(QByteArrayLiteral(
        "<KelvoTranslation><Control Name=\"MainMenuForm\"><ChaseButton>Verfolgen</ChaseButton>"
        "<MazeButton>Maze</MazeButton></Control></KelvoTranslation>"));
    CQelSettings settings;
    MenuHostLog host;
    testsupport::ManualTimerFactory timers;
    TMainMenuForm menu(nullptr, host, settings, QStringLiteral("/nonexistent"), timers);
    EXPECT_EQ(menu.ButtonFontPoints(), 21);
    for (auto b : {TMainMenuForm::Chase, TMainMenuForm::Maze, TMainMenuForm::Weight})
        EXPECT_EQ(menu.GameButton(b)->font().pixelSize(), 28);
    loadEnglish();
}

TEST(MainMenuForm, TheLogoComesFromTheLogosFolderOnly)
{
    loadEnglish();
    QTemporaryDir dir;
    const QString logos = dir.filePath(QStringLiteral("Logos"));
    ASSERT_TRUE(QDir().mkpath(logos));
    QImage picture(200, 60, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QDir(logos).filePath(QStringLiteral("Clinic.png"))));
    // A copy outside the Logos folder that could only be reached through "..".
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("Outside.png"))));
    QFile junk(QDir(logos).filePath(QStringLiteral("Broken.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A file with a picture's name but no picture inside.
    junk.write("not a picture");
    junk.close();

    struct Case {
        const char* logo;
        bool shown;
    };
    // Only a valid picture named plainly inside the folder shows. Missing, empty and broken files,
    // parent-relative names with either slash and absolute paths all leave the logo hidden.
    for (const Case c : {Case{"Clinic.png", true}, Case{"Missing.png", false}, Case{"", false},
                         Case{"Broken.png", false}, Case{"../Outside.png", false}, Case{"..\\Outside.png", false},
                         Case{"/etc/passwd", false}}) {
        SCOPED_TRACE(c.logo);
        CQelSettings settings;
        settings.SetLogo(QString::fromLatin1(c.logo));
        MenuHostLog host;
        testsupport::ManualTimerFactory timers;
        TMainMenuForm menu(nullptr, host, settings, logos, timers);
        EXPECT_EQ(menu.LogoImage()->isVisibleTo(&menu), c.shown);
        if (c.shown) {
            // The logo is 200 by 60, centred on x 640 (half the 1280 design width) and 24 pixels
            // from the top.
            EXPECT_EQ(menu.LogoImage()->geometry(), QRect(640 - 100, 24, 200, 60));
        }
    }
    // LogoFilePath joins a plain name to the folder. It returns an empty path for ".." and for a
    // drive path.
    EXPECT_EQ(LogoFilePath(logos, QStringLiteral("a.png")), QDir(logos).filePath(QStringLiteral("a.png")));
    EXPECT_TRUE(LogoFilePath(logos, QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(LogoFilePath(logos, QStringLiteral("C:\\logo.png")).isEmpty());
}

TEST(MainMenuForm, WithoutACardReaderTheCardLinesNeverShow)
{
    loadEnglish();
    for (bool card : {true, false}) {
        CQelSettings settings;
        settings.SetCardReader(card);
        MenuHostLog host;
        testsupport::ManualTimerFactory timers;
        TMainMenuForm menu(nullptr, host, settings, QStringLiteral("/nonexistent"), timers);
        // At start the card line shows only with a card reader.
        EXPECT_EQ(menu.CardLogLabel()->isVisibleTo(&menu), card);
        timers.advance(2000); // help lines hide
        EXPECT_FALSE(menu.HelpLabel()->isVisibleTo(&menu));
        EXPECT_FALSE(menu.CardLogLabel()->isVisibleTo(&menu));
        timers.advance(1500); // and come back
        EXPECT_TRUE(menu.HelpLabel()->isVisibleTo(&menu));
        // The "or" line goes with the card line, so both come back only when a reader is
        // configured.
        EXPECT_EQ(menu.OrLabel()->isVisibleTo(&menu), card);
        EXPECT_EQ(menu.CardLogLabel()->isVisibleTo(&menu), card);
    }
}

} // namespace
