/*
 * Controller of the card's exercise list. Show fills the view from the card record, runs it
 * modally and, if a started exercise left a result, sets the card command that writes results
 * back. The view calls StartSelected, which makes the chosen row the card's current exercise,
 * starts its game through the launcher and then refreshes that row's state cell. The card record,
 * the command target and the two status readers come from the environment or fall back to the
 * program's own.
 */
#include "card/CQelExerciseListCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "card/CardControl.h"
#include "card/ExerciseLauncher.h"
#include "services/TextCtrl.h"

#include <mutex>

namespace {

QString ListText(const char* key)
{
    return TextCtrl::GetInstance().GetText(QLatin1String(CQelExerciseListCtrl::kWindowName), QLatin1String(key));
}

} // namespace

CQelExerciseListCtrl::CQelExerciseListCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                           CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                           ExerciseLauncher& launcher, ExerciseListEnvironment environment)
    : m_person(std::move(person)),
      m_dataManager(dataManager),
      m_settingsCtrl(settingsCtrl),
      m_beepThread(beepThread),
      m_launcher(launcher),
      m_card(environment.card ? environment.card : &CardData),
      m_control(environment.control),
      m_cardState(std::move(environment.cardState)),
      m_cardError(std::move(environment.cardError))
{
    if (!m_control)
        m_control = &CardControl::GetInstance();
    if (!m_cardState)
        m_cardState = [] { return CardControl::GetInstance().GetState(); };
    if (!m_cardError)
        m_cardError = [] { return CardControl::GetInstance().GetError(); };
    // The view is built last, in the body, because its factory is handed the controller itself.
    m_window = environment.makeView ? environment.makeView(*this) : MakeExerciseListForm(*this);
}

CQelExerciseListCtrl::~CQelExerciseListCtrl() = default;

QString CQelExerciseListCtrl::KindName(std::int32_t kind)
{
    // kelvo-translations: ExerciseListForm _Maze _Chase _Static_Pattern _Tennis _Weight_Measurement _Stepper
    static constexpr const char* kNames[] = {"_Maze", "_Chase", "_Static_Pattern", "_Tennis", "_Weight_Measurement",
                                             "_Stepper"};
    // Kinds run from 1 to 6 and index the table from 0, so kind 4 gives kNames[3], "_Tennis"; a
    // kind of 0, 7 or below 0 gives an empty text.
    if (kind < EXERCISE_MAZE || kind > EXERCISE_STEPPER)
        return {};
    return ListText(kNames[kind - 1]);
}

QString CQelExerciseListCtrl::StateText(int row) const
{
    // kelvo-translations: ExerciseListForm _Completed _Not_Performed
    return ListText(IsDone(row) ? "_Completed" : "_Not_Performed");
}

void CQelExerciseListCtrl::Fill()
{
    // kelvo-translations: ErrorFrm _Card_Update_Failed _Card_Write_Failed
    const TextCtrl& text = TextCtrl::GetInstance();
    // With no card or no reader, the error window is shown instead, and the rows keep whatever
    // they held before.
    if (m_cardState() == CS_NO_CARD) {
        m_window->ShowError(text.GetText(QStringLiteral("ErrorFrm"), QStringLiteral("_Card_Update_Failed")));
        return;
    }
    if (m_cardError() == CE_NO_DEVICE) {
        m_window->ShowError(text.GetText(QStringLiteral("ErrorFrm"), QStringLiteral("_Card_Write_Failed")));
        return;
    }
    // Rows and cells are set under one hold of the lock, so they describe one state of the list.
    // StateText takes the re-entrant lock again through IsDone.
    std::lock_guard<Mutex> lock(CardLock);
    const int rows = static_cast<int>(m_card->Exercises.size());
    m_window->SetRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        m_window->SetCell(0, i, KindName(m_card->Exercises[i].Kind));
        m_window->SetCell(1, i, StateText(i));
    }
}

bool CQelExerciseListCtrl::Show()
{
    Fill();
    const int result = m_window->ShowModal();
    // After a close, GetSelectedKind answers 0 even if an exercise was started during this
    // opening.
    if (result == kCloseResult)
        m_selectedKind = 0;
    // The write command is set once, after the window has closed, however many exercises left
    // results.
    if (m_results) {
        std::lock_guard<Mutex> lock(CardLock);
        m_control->SetCommand(CARD_CMD_WRITE_RESULTS);
    }
    return true;
}

int CQelExerciseListCtrl::IsDone(int row) const
{
    std::lock_guard<Mutex> lock(CardLock);
    if (row < 0 || row >= static_cast<int>(m_card->Exercises.size()))
        return 0;
    return m_card->Exercises[row].Done ? 1 : 0;
}

void CQelExerciseListCtrl::StartSelected()
{
    // A row outside the current list, such as -1, starts nothing and leaves the card's current
    // exercise unchanged.
    const int row = m_window->SelectedRow();
    {
        std::lock_guard<Mutex> lock(CardLock);
        if (row < 0 || row >= static_cast<int>(m_card->Exercises.size()))
            return;
        m_card->CurrentExercise = row;
        m_selectedKind = m_card->Exercises[row].Kind;
    }
    // The lock is released before this switch, so it is not held while the launcher runs the game.
    // A kind outside 1 to 6 starts nothing but is still kept as the selected kind.
    switch (m_selectedKind) {
    case EXERCISE_MAZE: m_launcher.StartMaze(true); break;
    case EXERCISE_CHASE: m_launcher.StartChase(true); break;
    case EXERCISE_STATIC: m_launcher.StartStatic(true); break;
    case EXERCISE_TENNIS: m_launcher.StartTennis(true); break;
    case EXERCISE_WEIGHT: m_launcher.StartWeight(true); break;
    case EXERCISE_STEPPER: m_launcher.StartStepper(true); break;
    default: break;
    }
    {
        // The record is read again: the list of a card pulled during the game may have changed.
        std::lock_guard<Mutex> lock(CardLock);
        // Once set, the flag stays set for the rest of this opening, even when a later exercise
        // leaves no result.
        if (!m_results && row < static_cast<int>(m_card->Exercises.size()) && m_card->Exercises[row].HasResult)
            m_results = 1;
    }
    if (m_results)
        m_window->ShowWritePicture();
    // StateText goes through IsDone, which yields the not-performed text if the row no longer
    // exists.
    m_window->SetCell(1, row, StateText(row));
}
