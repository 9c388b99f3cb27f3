// Dialogs made without a parent are kept above the window that opens them, offscreen.
#include "port/DialogStacking.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class DialogStackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The main window is always on top, so a dialog can only stay visible above it if it
        // carries the same hint, as the first test checks.
        mainWindow.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        mainWindow.resize(400, 300);
        mainWindow.show();
        // The filter is installed on the whole application so it sees every window that gets
        // shown, and TearDown removes it again before the fixture's members are destroyed.
        qApp->installEventFilter(&stacking);
    }
    void TearDown() override { qApp->removeEventFilter(&stacking); }

    port::DialogStacking stacking;
    QWidget mainWindow;
};

TEST_F(DialogStackingTest, AParentlessDialogStaysAboveTheAlwaysOnTopMainWindow)
{
    QDialog game(nullptr, Qt::FramelessWindowHint);
    game.show();
    ASSERT_NE(game.windowHandle(), nullptr);
    EXPECT_EQ(game.windowHandle()->transientParent(), mainWindow.windowHandle());
    EXPECT_TRUE(game.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(DialogStackingTest, ADialogOpenedFromAModalDialogStaysAboveThatOne)
{
    QDialog game(nullptr, Qt::FramelessWindowHint);
    QDialog settings(nullptr, Qt::FramelessWindowHint);
    QWindow* settingsParent = nullptr;
    // exec() blocks, so each step is queued with a zero timer and runs inside the nested event
    // loop. The outer timer opens settings from within game's loop. The inner one records the
    // transient parent of settings while it is shown and then closes it. game.done(2) then ends
    // the outer loop.
    QTimer::singleShot(0, &game, [&] {
        QTimer::singleShot(0, &settings, [&] {
            settingsParent = settings.windowHandle()->transientParent();
            settings.done(1);
        });
        settings.exec();
        game.done(2);
    });
    EXPECT_EQ(game.exec(), 2);
    EXPECT_EQ(settingsParent, game.windowHandle());
}

TEST_F(DialogStackingTest, ADialogWithAParentAndOtherWindowsAreLeftAlone)
{
    QDialog owned(&mainWindow, Qt::FramelessWindowHint);
    owned.show();
    EXPECT_EQ(owned.windowHandle()->transientParent(), mainWindow.windowHandle());  // Qt's own parenting

    // Not a dialog, so the filter gives it neither a transient parent nor the stays-on-top hint.
    QWidget plain(nullptr, Qt::Window);
    plain.show();
    EXPECT_EQ(plain.windowHandle()->transientParent(), nullptr);
    EXPECT_FALSE(plain.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
