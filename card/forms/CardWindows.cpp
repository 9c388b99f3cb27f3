/*
 * Creates the three card observers on the heap and hands each the control; the CardLog notice
 * reaches ErrorFrm only while that window exists, with its close picture shown.
 */
#include "card/forms/CardWindows.h"

#include "card/CardAnimation.h"
#include "card/CardControl.h"
#include "card/CardLog.h"
#include "card/forms/TSCAccessForm.h"
#include "services/forms/TErrorFrm.h"

void AttachCardObservers(CardControl& control, MainFormNotify::MainFormProvider mainForm)
{
    new MainFormNotify(control, std::move(mainForm));
    new CardAnimation(control, std::make_unique<TSCAccessForm>());
    new CardLog(control, [](const QString& text) {
        if (!ErrorFrm)
            return;
        ErrorFrm->ShowCloseImage();
        ErrorFrm->Display(text);
    });
}
