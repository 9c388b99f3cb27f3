/*
 * Runs the Static Pattern game on three pictures kept in step: the track (the base with the
 * pattern's lane), the restore picture copied from it, and the shown picture handed to the window.
 * The constructor builds them in order: DrawTrack, then BuildPattern, which copies the track, then
 * ShowStart, which copies the restore picture. Each running sample restores the boxes the figure
 * and the target covered, draws both again and passes the window only the union of the changed
 * boxes. When the game reports it has finished, the red path is drawn and the base's end sequence
 * runs once, guarded by m_ending.
 */
#include "training/CQelBStaticTrainerCtrl.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "data/CQelTraining.h"
#include "port/StringTable.h"
#include "training/StaticPictures.h"

#include <QPainter>

#include <algorithm>
#include <optional>

// kelvo-translations: StaticTrainerForm _Static

int CQelBStaticTrainerCtrl::MeasurementSeconds(int durationSeconds)
{
    // Gives the measurement one second more than the game so that the game's own clock ends it.
    // With a minimum of 300 s, a 600 s game measures 601 s and a 120 s game measures 300 s.
    return std::max(StaticPattern::kMeasurementSeconds, durationSeconds + 1);
}

CQelBStaticTrainerCtrl::CQelBStaticTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                               CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                               std::uint8_t fromCard, const TrainerEnvironment& environment,
                                               StaticWindowFactory* windows)
    : CQelBBaseTrainerCtrl(dataManager, person, settingsCtrl, beepThread, fromCard, environment)
{
    // This is a first length only: ShowPatternStatistics, which BuildPattern calls, replaces it
    // with MeasurementSeconds of the chosen duration.
    SetDuration(StaticPattern::kMeasurementSeconds);
    StaticWindowFactory& factory = windows ? *windows : qtStaticWindows();
    m_gameView = factory.CreateGameWindow(*this, StaticPattern::kMeasurementSeconds);
    QString title = GetDialogs().Text(QString::fromLatin1(kWindowName), QStringLiteral("_Static"));
    if (person)
        title += QStringLiteral(" - ") + person->GetFirstName() + QLatin1Char(' ') + person->GetLastName();
    m_gameView->SetTitle(title);
    m_settingsView =
        factory.CreateSettingsWindow(*this, StaticPattern::Square, StaticPattern::kDefaultDuration);

    // The background is filled white once here, and DrawTrack copies it each time, so a new
    // pattern never draws over an old lane.
    m_base = QImage(StaticPattern::kPictureWidth, StaticPattern::kPictureHeight, QImage::Format_RGB32);
    m_base.fill(Qt::white);
    // These steps need the settings window for the pattern, so they come after it is created.
    // Their order matters because each step copies the picture the step before it built.
    DrawTrack();
    BuildPattern();
    ShowStart();
    // Any non-zero fromCard applies the card presets, not only the value 1.
    if (fromCard)
        ApplyCardPresets();
}

CQelBStaticTrainerCtrl::~CQelBStaticTrainerCtrl()
{
    // The windows go first: they hold this controller.
    m_settingsView.reset();
    m_gameView.reset();
}

void CQelBStaticTrainerCtrl::ApplyCardPresets()
{
    std::optional<Training> exercise;
    {
        // Only a copy of the exercise leaves this scope, so the settings window calls below run
        // after the card lock has been released.
        std::lock_guard<Mutex> lock(CardLock);
        if (const Training* current = CardData.CurrentTraining())
            exercise = *current;
    }
    if (exercise) {
        // Pattern first: the duration's handler then shows the statistics of the card's pattern.
        m_settingsView->SetPattern(std::clamp<int>(exercise->Course, 0, StaticPattern::kPatternCount - 1));
        m_settingsView->SetDuration(std::clamp<int>(exercise->Duration, 0, StaticPattern::kMaxDuration));
    }
    // The settings are hidden even when the card has no current exercise.
    m_gameView->HideSettings();
}

bool CQelBStaticTrainerCtrl::ShowPatternStatistics()
{
    const int duration = m_settingsView->Duration();
    SetDuration(MeasurementSeconds(duration));
    return ShowStatistics(port::LoadStr(port::IDS_STATIC_PATTERN) + QStringLiteral(" - ") +
                              m_settingsView->PatternText(m_settingsView->Pattern()),
                          QString(), QString::number(duration), QString(), QString());
}

void CQelBStaticTrainerCtrl::DrawTrack()
{
    // The shown picture becomes the bare track. The target and figure return only when a later
    // call draws them.
    m_track = m_base;
    StaticPattern::DrawTrack(m_track, m_settingsView->Pattern());
    m_game.SetTrackPicture(m_track);
    m_shown = m_track;
    Show(QRect());
}

void CQelBStaticTrainerCtrl::BuildPattern()
{
    m_game.Build(m_settingsView->Pattern());
    m_game.Reset();
    // The restore picture is replaced, never added to: a pattern change keeps one copy of each picture.
    m_restore = m_track;
    m_shown = m_restore;
    DrawSprites(m_game.FigurePicture());
    Show(QRect());
    ShowPatternStatistics();
}

void CQelBStaticTrainerCtrl::ShowStart()
{
    // The start picture, whatever heading the figure had last: the person starts from the same figure
    // after every game.
    m_shown = m_restore;
    DrawSprites(StaticPattern::kStartPicture);
    Show(QRect());
}

void CQelBStaticTrainerCtrl::DrawSprites(int figurePicture)
{
    // The target is painted first, so the figure lies on top wherever the two overlap.
    QPainter painter(&m_shown);
    const StaticPattern::Target& t = m_game.CurrentTarget();
    StaticPictures::DrawTarget(painter, StaticPattern::PictureBox(t.x, t.y, StaticPattern::kTargetBox.width(),
                                                                  StaticPattern::kTargetBox.height()),
                               m_game.BlinkFrame());
    StaticPictures::DrawFigure(painter, m_game.FigureBox(), figurePicture);
}

void CQelBStaticTrainerCtrl::DrawFrame()
{
    // Only the target's box is restored here, from the track. The figure's previous box is left as
    // it is.
    Restore(m_track, m_game.CurrentTargetBox());
    DrawSprites(m_game.FigurePicture());
    Show(m_game.CurrentTargetBox().united(m_game.FigureBox()));
}

void CQelBStaticTrainerCtrl::Restore(const QImage& from, const QRect& box)
{
    QPainter painter(&m_shown);
    // Copies the same rectangle of `from` to the same position on the shown picture, so `from`
    // must have the shown picture's layout.
    painter.drawImage(box.topLeft(), from, box);
}

void CQelBStaticTrainerCtrl::Show(const QRect& changed)
{
    if (m_gameView)
        m_gameView->ShowPicture(m_shown, changed);
}

void CQelBStaticTrainerCtrl::OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running)
{
    // Samples taken while not running are ignored entirely: the game does not advance and nothing
    // is redrawn.
    if (!running)
        return;
    m_gameView->EnableStartAndSettings(false);
    m_settingsView->EnableControls(false);
    // The target box is taken before Sample, which may move the target, so both the old box and
    // the new box are repainted.
    const QRect shownTarget = m_game.CurrentTargetBox();
    const StaticPattern::Step step = m_game.Sample(static_cast<std::uint32_t>(elapsedMs), x, y, true,
                                                   m_settingsView->Duration(), StaticPattern::LastSecondStamp());
    // The old figure box and any hit box come from the restore picture, and the old target box
    // comes from the bare track. The sprites are drawn only after all three are restored.
    Restore(m_restore, step.oldFigureBox);
    Restore(m_track, shownTarget);
    if (step.hit)
        Restore(m_restore, step.hitBox);
    DrawSprites(m_game.FigurePicture());
    // Only the union of the old and new figure boxes and target boxes goes to the window.
    Show(step.oldFigureBox.united(shownTarget).united(m_game.FigureBox()).united(m_game.CurrentTargetBox()));
    m_gameView->ShowScore(m_game.ScoreText());
    if (step.clock.tick) {
        m_gameView->ShowClock(step.clock.text);
        SetContinuous(false);
    }
    if (step.finished && !m_ending) {
        m_ending = true;
        {
            // The painter lives in an inner block, so it has finished painting before the picture
            // is shown. A path of fewer than two points draws nothing.
            QPainter painter(&m_shown);
            painter.setPen(QPen(QColor(255, 0, 0), 1, Qt::SolidLine));
            const std::vector<QPoint> path = m_game.PicturePath();
            if (path.size() > 1)
                painter.drawPolyline(path.data(), int(path.size()));
        }
        Show(QRect());
        try {
            EndGame(port::LoadStr(port::IDS_STATIC_PATTERN) + QStringLiteral(" - ") +
                        m_settingsView->PatternText(m_settingsView->Pattern()),
                    QString(), QString::number(m_settingsView->Duration()), QString(), QString());
        } catch (...) {
            // The flag is cleared before the exception is rethrown, so a later finished step can
            // still start the end sequence.
            m_ending = false;
            throw;
        }
        m_ending = false;
    }
}

void CQelBStaticTrainerCtrl::Restart()
{
    StopMeasurement();
    m_gameView->EnableStartAndSettings(true);
    m_settingsView->EnableControls(true);
    SetRunning(false);
    SetContinuous(false);
    // The score shows "0" directly, without asking the game.
    m_gameView->ShowScore(QStringLiteral("0"));
    m_gameView->StopCountdown();
    m_game.Reset();
    // After Reset, the start picture is shown whatever heading the figure had last.
    ShowStart();
}

void CQelBStaticTrainerCtrl::ShowBalance(std::int32_t x, std::int32_t y)
{
    if (m_gameView)
        m_gameView->Trainer().ShowBalance(x, y);
}

QString CQelBStaticTrainerCtrl::GetTrainingType()
{
    // The type begins with an untranslated English prefix, followed by the pattern's display text.
    return QStringLiteral("Static Pattern - ") + m_settingsView->PatternText(m_settingsView->Pattern());
}

void CQelBStaticTrainerCtrl::ShowSettings()
{
    m_settingsView->ShowModal();
}

void CQelBStaticTrainerCtrl::FillResult(CQelTraining* training)
{
    if (!training)
        return;
    training->SetResult(m_game.Result());
    training->SetDuration(m_settingsView->Duration());
    // Stores an empty speed, the chosen duration and the game's own settings text and path data.
    training->SetSpeed(QString());
    training->SetSettings(m_game.SettingsText());
    training->SetData(m_game.PathData());
}

TrainerView* CQelBStaticTrainerCtrl::GetForm()
{
    return m_gameView ? &m_gameView->Trainer() : nullptr;
}

FinishedGame CQelBStaticTrainerCtrl::FinishedGameStatistics()
{
    return {FinishedGame::Kind::StaticPattern, m_game.Result(), false, m_game.Hits()};
}
