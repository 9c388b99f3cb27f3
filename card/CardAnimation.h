#pragma once
// Observer that shows the card-access window with a progress bar while the card is read or written
// (reports with error 0 only):
//   0  bar 100, repaint, progress timer off, close timer on
//   4  caption "_Writing_Data", close timer off, show, bar 20, progress timer on, repaint
//   5  caption "_Reading_Data", show, bar 10, progress timer on, repaint
//   6  bar 20, repaint
//   7  bar 100, repaint, progress timer off, close
//   9  bar 100, progress timer off, repaint, close timer on
//   10 progress timer off, close
//   11 repaint
// A failed write (8) leaves the window shown, its bar running to the end, until a report closes it.
#include "card/CardOperationObserver.h"

#include <memory>

class CardAccessWindow;
class CardControl;

class CardAnimation final : public CardOperationObserver {
public:
    // Attaches itself to `control` (which owns it from then on) and takes the window.
    CardAnimation(CardControl& control, std::unique_ptr<CardAccessWindow> window);
    ~CardAnimation() override;

    void Update(CardOperationControl& subject) override;

    CardAccessWindow& Window() { return *m_window; }

private:
    CardControl& m_control;
    std::unique_ptr<CardAccessWindow> m_window;
};
