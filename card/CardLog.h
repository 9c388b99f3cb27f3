#pragma once
// Observer that decides, after the header has been read (state 11, error 0), whether the exercises are
// read: card type 3 no (command 0); an unrecognised card (type 0xFF) no, with the translated
// "_Card_Not_Recognized" on the error window (command 0); any other type yes (command 4).
#include "card/CardOperationObserver.h"

#include <QString>

#include <functional>

class CardControl;

class CardLog final : public CardOperationObserver {
public:
    // Shows a text on the program's error window, non-modal, with its close picture.
    using ShowNotice = std::function<void(const QString& text)>;
    // Section of the error window's texts.
    static constexpr const char* kErrorWindowName = "ErrorFrm";

    // Attaches itself to `control`, which owns it from then on.
    CardLog(CardControl& control, ShowNotice showNotice);

    void Update(CardOperationControl& subject) override;

private:
    CardControl& m_control;
    ShowNotice m_showNotice;
};
