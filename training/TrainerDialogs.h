#pragma once
// The windows and screen state a game controller reaches besides its own window: translated texts, the
// program's error window, the card game's result window and the mouse cursor. The program's
// implementation is QtTrainerDialogs (training/forms/); tests record the calls.
#include <QString>

class CQelBDataManager;
class CQelTraining;

class TrainerDialogs {
public:
    virtual ~TrainerDialogs() = default;

    // The translated text of `key` in the block of `window` (empty for a missing key).
    virtual QString Text(const QString& window, const QString& key) = 0;
    // The error window, modal with its close picture, showing `text`.
    virtual void ShowErrorWindow(const QString& text) = 0;
    // The result window of a game from the card (modal; returns when it closes), showing `resultText`. It
    // ranks the result among the person's earlier trainings of the same kind; lowerIsBetter for games
    // whose top-10 list puts the lowest result first (times).
    virtual void ShowCardResult(CQelBDataManager* dataManager, CQelTraining* training, bool lowerIsBetter,
                                const QString& resultText) = 0;
    // The result window of a free game showing `resultText` (modal; returns when it closes).
    virtual void ShowTrainingResult(const QString& resultText) = 0;

    enum class Cursor { Busy, Restore, Default };
    virtual void SetCursor(Cursor cursor) = 0;
};

// Card state and error as the card control reports them (plain integers, card/CardCodes.h).
class CardStatusSource {
public:
    virtual ~CardStatusSource() = default;
    virtual int GetState() const = 0;
    virtual int GetError() const = 0;
};
