#pragma once
// The exercise list of the card in the reader: lists the card's exercises with their state, starts the
// selected one through the application's launchers (marked as started from the card, with the card's
// presets) and, when it closes after an exercise left a result, orders the card thread to write the results
// back (command 2). The shell creates it for one opening, from inside the card thread's report, with the
// card thread paused. Main thread only; every read of the card record takes CardLock. No widgets here:
// card/forms/TExerciseListForm is its window.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class BeepThread;
class Card;
class CardOperationControl;
class CQelBDataManager;
class CQelBSettingsCtrl;
class CQelExerciseListCtrl;
class CQelPerson;
class ExerciseLauncher;

// The list's window as the controller drives it.
class ExerciseListView {
public:
    virtual ~ExerciseListView() = default;
    virtual void SetRowCount(int rows) = 0;
    // Column 0 the exercise's name, column 1 its state.
    virtual void SetCell(int column, int row, const QString& text) = 0;
    virtual int SelectedRow() const = 0;
    // Replaces the close picture by the write picture.
    virtual void ShowWritePicture() = 0;
    // The program's error window, modal, with its close picture.
    virtual void ShowError(const QString& text) = 0;
    // Shows the list modally; answers the modal result (2 when a close picture was touched).
    virtual int ShowModal() = 0;
};

// The program's window (card/forms/TExerciseListForm.cpp).
std::unique_ptr<ExerciseListView> MakeExerciseListForm(CQelExerciseListCtrl& controller);

// What the list is wired to besides its constructor's arguments. Null or empty entries take the program's own.
struct ExerciseListEnvironment {
    Card* card = nullptr;                        // null: CardData
    CardOperationControl* control = nullptr;     // null: the process-wide card control
    std::function<int()> cardState;              // empty: the card control's state (1 = no card)
    std::function<int()> cardError;              // empty: the card control's error (6 = no reader)
    std::function<std::unique_ptr<ExerciseListView>(CQelExerciseListCtrl&)> makeView; // empty: the form
};

class CQelExerciseListCtrl {
public:
    static constexpr const char* kWindowName = "ExerciseListForm";
    static constexpr int kCloseResult = 2;

    CQelExerciseListCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                         CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, ExerciseLauncher& launcher,
                         ExerciseListEnvironment environment = {});
    ~CQelExerciseListCtrl();
    CQelExerciseListCtrl(const CQelExerciseListCtrl&) = delete;
    CQelExerciseListCtrl& operator=(const CQelExerciseListCtrl&) = delete;

    // Fills the list, shows it modally and, once it is closed, sets card command 2 when a result exists.
    bool Show();
    // The kind of the exercise started last; 0 after a close.
    std::int32_t GetSelectedKind() const { return m_selectedKind; }
    // 1 when the exercise at `row` is done, else 0 (also when there is no such exercise).
    int IsDone(int row) const;
    // Starts the exercise of the view's selected row (the window checks IsDone first).
    void StartSelected();
    BeepThread* GetBeepThread() const { return m_beepThread; }
    bool HasResults() const { return m_results != 0; }
    // The translated name of an exercise kind; empty for an unknown kind.
    static QString KindName(std::int32_t kind);
    ExerciseListView& View() { return *m_window; }

private:
    void Fill();
    QString StateText(int row) const;

    // Kept for the games, not used by the list.
    std::shared_ptr<const CQelPerson> m_person;
    CQelBDataManager* m_dataManager;
    CQelBSettingsCtrl* m_settingsCtrl;
    // The list.
    std::unique_ptr<ExerciseListView> m_window;
    BeepThread* m_beepThread;
    std::int32_t m_selectedKind = 0;
    std::uint8_t m_results = 0;
    ExerciseLauncher& m_launcher;
    // The card.
    Card* m_card;
    CardOperationControl* m_control;
    std::function<int()> m_cardState;
    std::function<int()> m_cardError;
};
