#pragma once
// Observer that hands every card report to the main window (CardStatusWindow) at once, on the main thread.
#include "card/CardOperationObserver.h"

#include <functional>

class CardControl;
class CardStatusWindow;

class MainFormNotify final : public CardOperationObserver {
public:
    // Answers the application's main window, or null while there is none (then nothing is sent).
    using MainFormProvider = std::function<CardStatusWindow*()>;

    // Attaches itself to `control`, which owns it from then on.
    MainFormNotify(CardControl& control, MainFormProvider mainForm);

    void Update(CardOperationControl& subject) override;

private:
    CardControl& m_control;
    MainFormProvider m_mainForm;
};
