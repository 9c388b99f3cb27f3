#pragma once
// An observer of the card control: told of every new card report (state, error) on the main thread.
class CardOperationControl;

class CardOperationObserver {
public:
    virtual void Update(CardOperationControl& subject) = 0;
    virtual ~CardOperationObserver() = default;
};
