/*
 * Runs the Tennis game on a TennisCourt that is built from the base's clock and passed to the game
 * window by reference. The court records the rectangles it changes. After each operation that
 * alters the court (a frame, a restart, new settings or a brick pattern), Repaint takes that list
 * and gives it to the window, so only those areas are redrawn. Size and speed choices come from
 * the settings window, which is created with the game window. The points per brick are read from
 * the settings window's caption on every frame.
 */
#include "training/CQelBTennisTrainerCtrl.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "port/StringTable.h"
#include "data/CQelTraining.h"

#include <mutex>
#include <optional>

// kelvo-translations: TennisTrainerForm _Tennis _Lives

CQelBTennisTrainerCtrl::CQelBTennisTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                               CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                               std::uint8_t fromCard, std::uint8_t cardPresets,
                                               const TrainerEnvironment& environment, TennisWindowFactory* windows)
    : CQelBBaseTrainerCtrl(dataManager, person, settingsCtrl, beepThread, fromCard, environment),
      m_court(GetClock())
{
    TennisWindowFactory& factory = windows ? *windows : qtTennisWindows();
    SetDuration(kMeasurementSeconds);
    // Limits the frame rate of the samples to kMaxFramesPerSecond.
    SetMaxFps(kMaxFramesPerSecond);

    m_gameView = factory.CreateGameWindow(*this, m_court, kMeasurementSeconds);
    QString title = Translate(QString::fromLatin1(kWindowName), QStringLiteral("_Tennis"));
    if (person)
        title += QStringLiteral(" - ") + person->GetFirstName() + QLatin1Char(' ') + person->GetLastName();
    m_gameView->SetTitle(title);

    // The settings window is created with the game window and needs this controller, so it is
    // built after the game window.
    m_settingsView = factory.CreateSettingsWindow(*m_gameView, *this, TennisCourt::kDefaultSize,
                                                  TennisCourt::kDefaultSpeed);
    // Brick pattern 0 is drawn before the statistics are shown, and its changed areas are
    // repainted.
    DrawBricks(0);
    ShowGameStatistics();
    // Card presets depend on cardPresets, not on fromCard, which only the base receives.
    if (cardPresets != 0) {
        ApplyCardPresets();
        m_gameView->HideSettingsPicture();
    }
}

CQelBTennisTrainerCtrl::~CQelBTennisTrainerCtrl()
{
    // The settings window belongs to the game window; both hold this controller.
    m_settingsView.reset();
    m_gameView.reset();
}

void CQelBTennisTrainerCtrl::ApplyCardPresets()
{
    // The exercise is copied under the card lock and only when the current index lies inside the list;
    // the choices are applied after the lock is released.
    std::optional<Training> exercise;
    {
        std::lock_guard<Mutex> lock(CardLock);
        if (const Training* current = CardData.CurrentTraining())
            exercise = *current;
    }
    if (exercise) {
        // The settings window is hidden here, so its points per block stay as they are (10).
        m_settingsView->SetItemIndex(TennisSettingsView::Size, TennisCourt::CardChoice(exercise->Size));
        m_settingsView->SetItemIndex(TennisSettingsView::Speed, TennisCourt::CardChoice(exercise->Speed));
    }
    // The settings are applied even when there is no current exercise, using whatever the window
    // already shows.
    ApplySettings(m_settingsView->ItemIndex(TennisSettingsView::Size),
                  m_settingsView->ItemIndex(TennisSettingsView::Speed));
}

QString CQelBTennisTrainerCtrl::Translate(const QString& window, const QString& key)
{
    return GetDialogs().Text(window, key);
}

void CQelBTennisTrainerCtrl::ShowGameStatistics()
{
    ShowStatistics(port::LoadStr(port::IDS_TENNIS), QString(), QString(), QString(), QString());
}

int CQelBTennisTrainerCtrl::PointsPerBrick() const
{
    // Without a settings window the default is used. Otherwise the value is parsed from the
    // caption text.
    return m_settingsView ? TennisCourt::PointsFromCaption(m_settingsView->PointsCaption())
                          : TennisCourt::kDefaultPoints;
}

void CQelBTennisTrainerCtrl::Repaint()
{
    std::vector<QRect> changed = m_court.TakeChanged();
    // An empty change list sends nothing to the window.
    if (m_gameView && !changed.empty())
        m_gameView->RepaintArea(changed);
}

// ---- the game's operations

void CQelBTennisTrainerCtrl::OnSample(std::int32_t /*elapsedMs*/, std::int32_t x, std::int32_t y, bool running)
{
    // The lives shown are those at the start of the frame.
    const int lives = m_court.Lives();
    // The frame runs on every sample. Only while running are the settings groups disabled and the
    // lives shown.
    const TennisCourt::FrameResult frame = m_court.Frame(x, y, running, PointsPerBrick());
    if (running) {
        if (m_settingsView)
            m_settingsView->SetGroupsEnabled(false);
        if (m_gameView)
            m_gameView->ShowLives(Translate(QString::fromLatin1(kWindowName), QStringLiteral("_Lives")),
                                  QString::number(lives));
    }
    // The score is redrawn only on a frame that scored.
    if (frame.scored && m_gameView)
        m_gameView->ShowScore(QString::number(m_court.Score()));
    Repaint();

    // The end sequence runs once: it resets the game before it returns, and a frame that arrives while
    // it runs (a result window's message loop) does not start it again.
    if (frame.over && !m_ending) {
        m_ending = true;
        try {
            EndGame(port::LoadStr(port::IDS_TENNIS), QString(), QString(), QString(), QString());
        } catch (...) {
            // The flag is cleared before the exception is rethrown, so a later frame that is over
            // can run the end sequence again.
            m_ending = false;
            throw;
        }
        m_ending = false;
    }
}

void CQelBTennisTrainerCtrl::Restart()
{
    StopMeasurement();
    if (m_settingsView)
        m_settingsView->SetGroupsEnabled(true);
    SetRunning(false);
    SetContinuous(false);
    // The court restart is followed by a repaint of the areas it changed, after the score is set
    // back to "0".
    m_court.Restart();
    if (m_gameView) {
        m_gameView->ShowScore(QStringLiteral("0"));
        m_gameView->StopCountdown();
    }
    Repaint();
}

void CQelBTennisTrainerCtrl::ShowBalance(std::int32_t x, std::int32_t y)
{
    if (m_gameView)
        m_gameView->Trainer().ShowBalance(x, y);
}

QString CQelBTennisTrainerCtrl::GetTrainingType()
{
    // A fixed untranslated name, unlike the window title.
    return QStringLiteral("Tennis");
}

void CQelBTennisTrainerCtrl::ShowSettings()
{
    if (!m_settingsView)
        return;
    // Each call toggles the settings window between shown and hidden.
    if (m_settingsView->IsShown())
        m_settingsView->HideWindow();
    else
        m_settingsView->ShowWindow();
}

void CQelBTennisTrainerCtrl::FillResult(CQelTraining* training)
{
    if (!training)
        return;
    training->SetResult(m_court.Score());
    // Stores the court's score with duration 0, settings "0" and no path data.
    training->SetDuration(0);
    training->SetSpeed(QString());
    training->SetSettings(QStringLiteral("0"));
    training->SetData({});
}

TrainerView* CQelBTennisTrainerCtrl::GetForm()
{
    return m_gameView ? &m_gameView->Trainer() : nullptr;
}

FinishedGame CQelBTennisTrainerCtrl::FinishedGameStatistics()
{
    // The statistics report the score and the bricks smashed in this game.
    return {FinishedGame::Kind::Tennis, double(m_court.Score()), false, m_court.SmashedInGame()};
}

// ---- settings and drawing

void CQelBTennisTrainerCtrl::ApplySettings(int sizeChoice, int speedChoice)
{
    // The court applies the choices first, then the areas it changed are repainted.
    m_court.ApplySettings(sizeChoice, speedChoice);
    Repaint();
}

void CQelBTennisTrainerCtrl::DrawBricks(int pattern)
{
    m_court.DrawBricks(pattern);
    Repaint();
}
