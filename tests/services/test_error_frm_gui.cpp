// The error window, offscreen: touches and keys go through the window system's input path, so a
// window that a modal dialog blocks really does not get them.
#include "services/forms/TErrorFrm.h"
#include "tests/support/ManualTimer.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

// Qt's own entry points for synthetic window-system input (the ones its test library uses).
void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                         Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
// Like the mouse entry point, the key event is sent to the native window handle, so window-system
// modality decides whether it arrives. Passing autorep false and count 1 makes each call one
// ordinary key event.
void qt_handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text,
                       bool autorep, ushort count);

namespace {

// Timestamp for the synthetic mouse events. Each press and each release adds 1000 ms, so
// successive touches lie far apart in time and are not paired into a double click.
int g_stamp = 1000;

// The click is aimed at the centre of w but delivered to its top-level window, since only that has
// a window handle. ASSERT_NE only leaves this void helper, so the test is marked failed and the
// caller goes on.
void touch(QWidget* w)
{
    QWidget* top = w->window();
    QWindow* handle = top->windowHandle();
    ASSERT_NE(handle, nullptr);
    // The window event needs coordinates relative to the top-level window; the global position is
    // passed alongside for widgets that read it.
    const QPointF local = w->mapTo(top, w->rect().center());
    const QPointF global = w->mapToGlobal(w->rect().center());
    qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, g_stamp += 1000);
    // On release the state is NoButton (nothing held any more), while button still names the left
    // button as the one that changed.
    qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, g_stamp += 1000);
    // Delivers the queued press and release before returning, so the caller's visibility check
    // sees the result of the touch.
    QApplication::processEvents();
}

// Sends a key press and release with the given text to the window holding w, then processes events
// so the key has been handled before the caller checks.
void press(QWidget* w, int key, const QString& text)
{
    QWindow* handle = w->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, Qt::NoModifier, text, false, 1);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, Qt::NoModifier, text, false, 1);
    QApplication::processEvents();
}

// Runs `f` from the event loop of whatever exec() is running when it is due; a guard closes
// the dialogs afterwards so that a failing check can never hang the test.
void whenRunning(std::function<void()> f)
{
    // With a zero delay and qApp as context, the call runs on the next pass of whichever event
    // loop is spinning. That is normally the modal loop entered by the Display or exec() call the
    // test makes right after queueing it.
    QTimer::singleShot(0, qApp, std::move(f));
}

// The form gets a manual timer factory, so its self-close runs only when the test calls
// timers.advance, never on wall-clock time.
class ErrorFrmTest : public ::testing::Test {
protected:
    testsupport::ManualTimerFactory timers;
    TErrorFrm frm{nullptr, timers};
    // A check that failed can leave the window shown; closing it here keeps one test's window from
    // being visible while the fixture is torn down.
    void TearDown() override
    {
        if (frm.isVisible())
            frm.done(0);
    }
};

TEST_F(ErrorFrmTest, LaidOutAsDesigned)
{
    EXPECT_EQ(frm.size(), QSize(308, 256));
    EXPECT_TRUE(frm.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(frm.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(frm.CloseImage()->size(), QSize(117, 64));
    EXPECT_EQ(frm.CloseImage()->pixmap().size(), QSize(117, 64));
    EXPECT_EQ(frm.TextLabel()->geometry(), QRect(57, 10, 201, 145));
    EXPECT_EQ(frm.TextLabel()->font().pixelSize(), 17);
    EXPECT_TRUE(frm.TextLabel()->wordWrap());
    // Plain text keeps message strings from being read as rich text markup.
    EXPECT_EQ(frm.TextLabel()->textFormat(), Qt::PlainText);
}

TEST_F(ErrorFrmTest, NonModalDisplayReturnsAtOnceAndStaysUntilTouched)
{
    frm.ShowCloseImage();
    EXPECT_EQ(frm.Display(QStringLiteral("Platform failed")), 0);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_FALSE(frm.isModal());
    EXPECT_EQ(frm.Text(), QStringLiteral("Platform failed"));
    EXPECT_FALSE(frm.SelfCloseActive()); // with its close picture it never closes by itself
    // Sixty seconds is far past the self-close interval; the window must still be up because the
    // close picture was shown.
    timers.advance(60000);
    EXPECT_TRUE(frm.isVisible());
    touch(frm.CloseImage());
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(ErrorFrmTest, ModalDisplayBlocksUntilTheClosePictureIsTouched)
{
    bool checked = false;
    // Queued before the modal Display, so it runs inside that call's loop. By then the pending
    // modal request has been taken up, and touching the close picture ends the loop with
    // kResultConfirmed.
    whenRunning([&] {
        EXPECT_TRUE(frm.isVisible());
        EXPECT_TRUE(frm.isModal());
        EXPECT_FALSE(frm.IsModalPending());
        touch(frm.CloseImage());
        checked = true;
    });
    frm.ShowCloseImage();
    frm.SetModal();
    EXPECT_EQ(frm.Display(QStringLiteral("No exercises")), TErrorFrm::kResultConfirmed);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(ErrorFrmTest, EnterClosesAndEscapeDoesNot)
{
    bool escapeLeftItOpen = false;
    // Escape must leave the modal window open, while Return closes it; a Return close reports
    // kResultCancelled, unlike the confirmed result a touch gives.
    whenRunning([&] {
        press(&frm, Qt::Key_Escape, QStringLiteral("\x1b"));
        escapeLeftItOpen = frm.isVisible();
        press(&frm, Qt::Key_Return, QStringLiteral("\r"));
    });
    frm.ShowCloseImage();
    frm.SetModal();
    EXPECT_EQ(frm.Display(QStringLiteral("Card error")), TErrorFrm::kResultCancelled);
    EXPECT_TRUE(escapeLeftItOpen);
    EXPECT_FALSE(frm.isVisible());

    // the same for the non-modal window
    EXPECT_EQ(frm.Display(QStringLiteral("Again")), 0);
    // The non-modal window handles keys the same way, and the keypad Enter key closes it just as
    // Return does.
    press(&frm, Qt::Key_Escape, QStringLiteral("\x1b"));
    EXPECT_TRUE(frm.isVisible());
    press(&frm, Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(ErrorFrmTest, WithoutTheClosePictureItClosesItselfAfterTenSeconds)
{
    // With the close picture hidden, Display arms the self-close timer.
    frm.CloseImage()->hide();
    frm.Display(QStringLiteral("Notice"));
    EXPECT_TRUE(frm.SelfCloseActive());
    // Advancing one millisecond short of the interval, and then the last millisecond, pins the
    // close to exactly kSelfCloseMs.
    timers.advance(TErrorFrm::kSelfCloseMs - 1);
    EXPECT_TRUE(frm.isVisible());
    timers.advance(1);
    EXPECT_FALSE(frm.isVisible());
    EXPECT_FALSE(frm.SelfCloseActive());

    // a later display with the close picture does not inherit the self-close
    frm.ShowCloseImage();
    // Advancing twice the interval would close the window if the earlier timer had survived.
    frm.Display(QStringLiteral("Confirm"));
    timers.advance(2 * TErrorFrm::kSelfCloseMs);
    EXPECT_TRUE(frm.isVisible());
}

TEST_F(ErrorFrmTest, ClosingEarlyStopsTheSelfClose)
{
    frm.CloseImage()->hide();
    frm.Display(QStringLiteral("first"));
    // Closing by key must cancel the armed timer; otherwise it would fire at kSelfCloseMs and
    // close the second message.
    press(&frm, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(frm.SelfCloseActive());
    frm.ShowCloseImage();
    frm.Display(QStringLiteral("second"));
    timers.advance(TErrorFrm::kSelfCloseMs);
    EXPECT_TRUE(frm.isVisible()); // no leftover timer closes the new message
}

TEST_F(ErrorFrmTest, ATextWhileVisibleIsDroppedAndClearsTheModalFlag)
{
    frm.ShowCloseImage();
    frm.Display(QStringLiteral("first"));
    frm.SetModal();
    // A Display while the window is already shown drops the new text and also clears the pending
    // modal request, so a later Display is not unexpectedly modal.
    EXPECT_EQ(frm.Display(QStringLiteral("second")), 0); // returns at once: no modal loop
    EXPECT_EQ(frm.Text(), QStringLiteral("first"));
    EXPECT_FALSE(frm.IsModalPending());
    EXPECT_FALSE(frm.isModal());
}

TEST_F(ErrorFrmTest, CanBeTouchedWhileAnotherDialogRunsExec)
{
    // other.exec() makes the dialog application-modal. The error window is touched while it runs,
    // which only works if its input is not blocked by that modality.
    QDialog other;
    other.resize(600, 400);
    bool closedByTouch = false, modalResult = false;
    whenRunning([&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &other);
        frm.ShowCloseImage();
        frm.Display(QStringLiteral("Card could not be written"));
        ASSERT_TRUE(frm.isVisible());
        touch(frm.CloseImage());
        closedByTouch = !frm.isVisible();
        // While shown over a modal dialog the window is parented to it, as the last test asserts;
        // after closing it must be detached again.
        EXPECT_EQ(frm.parentWidget(), nullptr); // back with its owner once closed

        // Queued before the nested modal Display, so the touch happens inside that inner loop
        // while the outer exec() is still running.
        whenRunning([&] { touch(frm.CloseImage()); });
        frm.ShowCloseImage();
        frm.SetModal();
        modalResult = frm.Display(QStringLiteral("Confirm")) == TErrorFrm::kResultConfirmed;
        // Ends the outer exec() so the test can go on to its checks.
        other.done(0);
    });
    other.exec();
    EXPECT_TRUE(closedByTouch);
    EXPECT_TRUE(modalResult);
    EXPECT_EQ(frm.parentWidget(), nullptr);
}

TEST_F(ErrorFrmTest, StaysUpWhenTheDialogItWasShownOverCloses)
{
    // Allocated on the heap so the test can delete the dialog itself after exec() returns, while
    // the error window is still up.
    auto* other = new QDialog;
    whenRunning([&] {
        frm.ShowCloseImage();
        frm.Display(QStringLiteral("Platform failed"));
        // Closes the dialog the error window was shown over while the error window stays visible.
        other->done(0);
    });
    other->exec();
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.parentWidget(), nullptr);
    delete other; // must not take the error window with it
    EXPECT_TRUE(frm.isVisible());
    touch(frm.CloseImage());
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(ErrorFrmTest, SurvivesTheDialogItWasShownOverBeingDeleted)
{
    auto* other = new QDialog;
    // Shown without exec() so the dialog stays modal and alive while the error window is displayed
    // over it.
    other->setWindowModality(Qt::ApplicationModal);
    other->show();
    ASSERT_EQ(QApplication::activeModalWidget(), other);
    frm.ShowCloseImage();
    frm.Display(QStringLiteral("Card removed"));
    ASSERT_EQ(frm.parentWidget(), other);
    // Qt deletes a widget's children along with it. The window must leave other before that
    // happens, or the fixture member would be destroyed from under the test.
    delete other;
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.parentWidget(), nullptr);
    touch(frm.CloseImage());
    EXPECT_FALSE(frm.isVisible());
}

} // namespace
