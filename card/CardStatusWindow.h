#pragma once
// The main window as the card subsystem sees it: it receives every card report (the WM_CARD_STATUS
// message, 0x8190: wParam the card error, lParam the card state) as a direct call on the main thread,
// while the card thread waits for the report to finish. The shell's main window implements it.
class CardStatusWindow {
public:
    static constexpr unsigned kWmCardStatus = 0x8000 + 0x190;

    virtual ~CardStatusWindow() = default;
    virtual void OnCardStatusMessage(int error, int state) = 0;
};
