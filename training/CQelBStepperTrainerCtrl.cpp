/*
 * Links StepperGame to its window. Every sample, running or not, goes to the game together with
 * the shared random source and the game's last-second stamp, and the returned step decides which
 * parts of the window change. The random source is seeded from the base's clock in the
 * constructor, before any corner is drawn. The end sequence runs at most once per finished game,
 * guarded by m_ending. The window calls check for a missing window, so the game state still
 * advances without one.
 */
#include "training/CQelBStepperTrainerCtrl.h"

#include "data/CQelPerson.h"
#include "port/Random.h"
#include "port/StringTable.h"
#include "data/CQelTraining.h"

// kelvo-translations: StepperTrainerForm _Stepper

CQelBStepperTrainerCtrl::CQelBStepperTrainerCtrl(CQelBDataManager* dataManager,
                                                 std::shared_ptr<const CQelPerson> person,
                                                 CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                                 std::uint8_t fromCard, const TrainerEnvironment& environment,
                                                 StepperWindowFactory* windows)
    : CQelBBaseTrainerCtrl(dataManager, person, settingsCtrl, beepThread, fromCard, environment)
{
    // The measurement length is fixed, because the game has no duration setting.
    SetDuration(StepperGame::kMeasurementSeconds);
    port::randomize(GetClock());

    StepperWindowFactory& factory = windows ? *windows : qtStepperWindows();
    m_gameView = factory.CreateGameWindow(*this, StepperGame::kMeasurementSeconds);
    m_gameView->SetTitle(GameTitle(GetDialogs().Text(QString::fromLatin1(kWindowName), QStringLiteral("_Stepper"))));

    // The returned flag is not used.
    ShowGameStatistics();
}

CQelBStepperTrainerCtrl::~CQelBStepperTrainerCtrl()
{
    // The window goes first: it holds this controller.
    m_gameView.reset();
}

bool CQelBStepperTrainerCtrl::ShowGameStatistics()
{
    return ShowStatistics(port::LoadStr(port::IDS_STEPPER), QString(), QString(), QString(), QString());
}

void CQelBStepperTrainerCtrl::OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running)
{
    // The running flag goes to the game instead of stopping here, so the game itself decides what
    // a stopped sample does.
    const StepperGame::Step step = m_game.Sample(static_cast<std::uint32_t>(elapsedMs), x, y, running,
                                                 port::randomSource(), StepperGame::LastSecondStamp());
    ShowStep(step);

    if (step.finished && !m_ending) {
        m_ending = true;
        try {
            EndGame(port::LoadStr(port::IDS_STEPPER), QString(), QString(), QString(), QString());
        } catch (...) {
            // The flag is reset before the exception is rethrown, so a later finished step can
            // still end the game.
            m_ending = false;
            throw;
        }
        m_ending = false;
    }
}

void CQelBStepperTrainerCtrl::ShowStep(const StepperGame::Step& step)
{
    // Without a window, the step computed by Sample is simply dropped.
    if (!m_gameView)
        return;
    // Points and the star are redrawn only when the step reports a change, but the marker is sent
    // on every sample.
    if (step.scored)
        m_gameView->ShowPoints(m_game.PointsText());
    if (step.targetMoved)
        m_gameView->ShowStar(StepperGame::StarPosition(m_game.Target()));
    m_gameView->ShowMarker(step.marker);
    if (step.clock.tick)
        m_gameView->ShowClock(step.clock.text);
}

void CQelBStepperTrainerCtrl::NextTarget(int previous)
{
    // The corner is drawn from the shared random source and differs from `previous` as the header
    // states.
    m_game.SetTarget(StepperGame::DrawCorner(previous, port::randomSource()));
    if (m_gameView)
        m_gameView->ShowStar(StepperGame::StarPosition(m_game.Target()));
}

void CQelBStepperTrainerCtrl::Restart()
{
    StopMeasurement();
    if (m_gameView) {
        m_gameView->EnableStartAndSettings();
        // The star is hidden until the game places a new target.
        m_gameView->HideStar();
    }
    SetRunning(false);
    SetContinuous(false);
    if (m_gameView)
        m_gameView->StopCountdown();
    m_game.Reset();
    if (m_gameView)
        m_gameView->ShowPoints(m_game.PointsText());
}

void CQelBStepperTrainerCtrl::ShowBalance(std::int32_t x, std::int32_t y)
{
    if (m_gameView)
        m_gameView->Trainer().ShowBalance(x, y);
}

QString CQelBStepperTrainerCtrl::GetTrainingType()
{
    return QString::fromLatin1(kTrainingType);
}

void CQelBStepperTrainerCtrl::ShowSettings()
{
    // The game has no settings.
}

void CQelBStepperTrainerCtrl::FillResult(CQelTraining* training)
{
    if (!training)
        return;
    training->SetResult(m_game.Points());
    // Stores duration 0, settings "0" and no path data, because the game has no settings.
    training->SetDuration(0);
    training->SetSpeed(QString());
    training->SetSettings(QStringLiteral("0"));
    training->SetData({});
}

TrainerView* CQelBStepperTrainerCtrl::GetForm()
{
    return m_gameView ? &m_gameView->Trainer() : nullptr;
}

FinishedGame CQelBStepperTrainerCtrl::FinishedGameStatistics()
{
    // Every point is a star collected.
    return {FinishedGame::Kind::Stepper, double(m_game.Points()), false, m_game.Points()};
}
