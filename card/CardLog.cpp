#include "card/CardLog.h"

#include "card/Card.h"
#include "card/CardControl.h"
#include "services/TextCtrl.h"

namespace {

constexpr std::uint8_t kTypeNoExercises = 3;
constexpr std::uint8_t kTypeUnrecognised = 0xFF;

} // namespace

CardLog::CardLog(CardControl& control, ShowNotice showNotice) : m_control(control), m_showNotice(std::move(showNotice))
{
    m_control.Attach(this);
}

void CardLog::Update(CardOperationControl&)
{
    if (m_control.GetError() != CE_NONE || m_control.GetState() != CS_HEADER_READ)
        return;
    // The card thread waits inside this report, so the image's type byte is stable here.
    const std::uint8_t type = m_control.Image().CardType();
    if (type == kTypeNoExercises) {
        m_control.SetCommand(CARD_CMD_POLL);
    } else if (type == kTypeUnrecognised) {
        // The command first: a failing text lookup must not leave the thread reading the header again.
        m_control.SetCommand(CARD_CMD_POLL);
        const QString text = TextCtrl::GetInstance().SafeGetText("ErrorFrm", "_Card_Not_Recognized");
        if (m_showNotice)
            m_showNotice(text);
    } else {
        m_control.SetCommand(CARD_CMD_READ_EXERCISES);
    }
}
