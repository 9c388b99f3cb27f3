/*
 * Observer that turns the card control's reports into the card-access window's caption, bar,
 * timers and visibility. The constructor attaches it to the control. Each report with error 0 then
 * moves the window according to the control's current state, while reports carrying an error, or
 * arriving without a window, change nothing.
 */
#include "card/CardAnimation.h"

#include "card/CardAccessWindow.h"
#include "card/CardControl.h"
#include "services/TextCtrl.h"

#include <QtGlobal>

namespace {

// The caption of an operation; a language file without the window's texts leaves it empty rather than
// keeping the window from showing the progress.
QString caption(const char* key)
{
    return TextCtrl::GetInstance().SafeGetText(QString::fromLatin1(CardAccessWindow::kWindowName), QString::fromLatin1(key));
}

} // namespace

CardAnimation::CardAnimation(CardControl& control, std::unique_ptr<CardAccessWindow> window)
    : m_control(control), m_window(std::move(window))
{
    m_control.Attach(this);
}

// kelvo-translations: SCAccessForm _Writing_Data _Reading_Data
CardAnimation::~CardAnimation() = default;

void CardAnimation::Update(CardOperationControl&)
{
    // State and error are read from the control itself, not from the subject passed in.
    if (m_control.GetError() != CE_NONE || !m_window)
        return;
    CardAccessWindow& w = *m_window;
    switch (m_control.GetState()) {
    case CS_CARD_IN_READER:
        w.SetProgress(CardAccessWindow::kProgressMax);
        w.Repaint();
        w.SetProgressTimer(false);
        w.SetCloseTimer(true);
        break;
    case CS_WRITING:
        w.SetOperationText(caption("_Writing_Data"));
        // The close timer is turned off before the window is shown, so a close started by an
        // earlier report cannot end the window during the write.
        w.SetCloseTimer(false);
        w.ShowWindow();
        w.SetProgress(20);
        w.SetProgressTimer(true);
        w.Repaint();
        break;
    case CS_READING_HEADER:
        w.SetOperationText(caption("_Reading_Data"));
        w.ShowWindow();
        w.SetProgress(10);
        w.SetProgressTimer(true);
        w.Repaint();
        break;
    case CS_READING_EXERCISES:
        w.SetProgress(20);
        w.Repaint();
        break;
    case CS_WRITE_OK:
        w.SetProgress(CardAccessWindow::kProgressMax);
        w.Repaint();
        w.SetProgressTimer(false);
        w.CloseWindow();
        break;
    case CS_EXERCISES_READ:
        w.SetProgress(CardAccessWindow::kProgressMax);
        w.SetProgressTimer(false);
        w.Repaint();
        w.SetCloseTimer(true);
        break;
    case CS_READ_FAILED:
        w.SetProgressTimer(false);
        w.CloseWindow();
        break;
    case CS_HEADER_READ:
        w.Repaint();
        break;
    default:
        break;
    }
}
