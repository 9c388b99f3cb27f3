/*
 * Forwards each card report to the main window as an error and state pair.
 */
#include "card/MainFormNotify.h"

#include "card/CardControl.h"
#include "card/CardStatusWindow.h"

MainFormNotify::MainFormNotify(CardControl& control, MainFormProvider mainForm)
    : m_control(control), m_mainForm(std::move(mainForm))
{
    m_control.Attach(this);
}

void MainFormNotify::Update(CardOperationControl&)
{
    // With no provider, or with no window at the moment, the report is dropped.
    CardStatusWindow* window = m_mainForm ? m_mainForm() : nullptr;
    if (window)
        window->OnCardStatusMessage(m_control.GetError(), m_control.GetState());
}
