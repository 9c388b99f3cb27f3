/*
 * Runs the Chase game: it builds the game and settings windows through a factory, draws the course
 * and a round target on a chart, and keeps the hit percentage. OnSample is the per-step path. It
 * always moves the trail and the axis range. While the game runs, it also locks the settings,
 * places the target for the elapsed time, counts the step, advances the clock and, once finished,
 * runs the base class's end sequence. ApplySettings and DrawCourse take the settings window's
 * choices, and Restart returns to the idle state and redraws the chosen course.
 */
#include "training/CQelBChaseTrainerCtrl.h"

#include "card/Card.h"
#include "data/CQelPerson.h"
#include "port/MessageBox.h"
#include "services/CQelSettings.h"
#include "data/CQelTraining.h"

#include <mutex>
#include <optional>

// kelvo-translations: ChaseTrainerForm _Chase

CQelBChaseTrainerCtrl::CQelBChaseTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                             CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                             std::uint8_t fromCard, std::uint8_t cardPresets,
                                             const TrainerEnvironment& environment, ChaseWindowFactory* windows)
    : CQelBBaseTrainerCtrl(dataManager, person, settingsCtrl, beepThread, fromCard, environment)
{
    // A null factory pointer falls back to the program's Qt windows.
    ChaseWindowFactory& factory = windows ? *windows : qtChaseWindows();
    SetDuration(kMeasurementSeconds);

    m_gameView = factory.CreateGameWindow(*this, m_chart, kMeasurementSeconds);
    m_gameView->SetTitle(GameTitle(Translate(QString::fromLatin1(kWindowName), QStringLiteral("_Chase"))));

    SetAxisRange(kDefaultRange);
    DrawCourse(ChaseCourse::kDefaultCourse);
    ShowGameStatistics();

    // This window must exist before ApplyCardPresets runs, because that method uses m_settingsView
    // without a null check.
    m_settingsView = factory.CreateSettingsWindow(*this, ChaseCourse::kDefaultCourse, ChaseCourse::kDefaultDuration,
                                                  ChaseCourse::kDefaultSpeed, ChaseCourse::kDefaultSize);
    // A nonzero cardPresets lets the current card exercise choose the settings, and the game
    // window then hides its settings picture.
    if (cardPresets != 0) {
        ApplyCardPresets();
        m_gameView->HideSettingsPicture();
    }
}

CQelBChaseTrainerCtrl::~CQelBChaseTrainerCtrl()
{
    // The windows go first: they hold this controller and show its chart.
    m_settingsView.reset();
    m_gameView.reset();
}

void CQelBChaseTrainerCtrl::ApplyCardPresets()
{
    // The choices are applied after the card lock is released, so the card thread never waits for the
    // statistics query or the drawing.
    const std::optional<Training> exercise = CurrentCardExercise();
    // With no current card exercise, the default choices stay in place.
    if (!exercise)
        return;
    // The card's values are outside input: CardPresets checks each one.
    const ChaseCourse::Choices c =
        ChaseCourse::CardPresets(exercise->Course, exercise->Size, exercise->Speed, exercise->Duration);
    m_settingsView->SetItemIndex(ChaseSettingsView::Course, c.course);
    m_settingsView->SetItemIndex(ChaseSettingsView::Size, c.size);
    m_settingsView->SetItemIndex(ChaseSettingsView::Speed, c.speed);
    m_settingsView->SetItemIndex(ChaseSettingsView::Duration, c.duration);
}

bool CQelBChaseTrainerCtrl::UsesSiUnits() const
{
    // The units setting is read as a bool; true selects SI units for every chart conversion and
    // target box.
    return Settings().GetUnits();
}

QString CQelBChaseTrainerCtrl::Translate(const QString& window, const QString& key)
{
    return GetDialogs().Text(window, key);
}

ChaseCourse::StatisticsArgs CQelBChaseTrainerCtrl::StatisticsArgs() const
{
    // Reads the stored choices and the current target size, so the statistics always describe the
    // last applied settings.
    return ChaseCourse::Statistics(m_courseChoice, m_speedChoice, m_durationChoice, m_targetSize);
}

bool CQelBChaseTrainerCtrl::ShowGameStatistics()
{
    const ChaseCourse::StatisticsArgs a = StatisticsArgs();
    return ShowStatistics(a.type, a.speed, a.duration, a.size, a.format);
}

// ---- the game's operations

void CQelBChaseTrainerCtrl::OnSample(std::int32_t elapsedMs, std::int32_t x, std::int32_t y, bool running)
{
    const bool si = UsesSiUnits();
    // The trail moves on every sample, running or not, so it follows the centre of pressure before
    // a game starts too.
    m_chart.trail().shift(ChaseCourse::ToChart(x, si), ChaseCourse::ToChart(y, si));
    // The range is recomputed from each sample's position.
    SetAxisRange(ChaseCourse::RangeFor(x, y));
    if (!running)
        return;

    if (m_settingsView)
        m_settingsView->SetGroupsEnabled(false);

    const std::uint32_t timeMs = static_cast<std::uint32_t>(elapsedMs);
    // The target is placed before the step is counted, so the hit test uses this step's target
    // position.
    PlaceTarget(UpdateTarget(timeMs));
    UpdateScore(x, y);

    // Clock compares timeMs with this shared second start; on a tick the new second's start is
    // written back through the reference.
    std::uint32_t& lastSecond = ChaseCourse::LastSecondStart();
    const ChaseCourse::ClockStep clock =
        ChaseCourse::Clock(timeMs, lastSecond, ChaseCourse::GameSeconds(m_durationChoice));
    if (clock.tick) {
        lastSecond = clock.secondStart;
        if (m_gameView)
            m_gameView->ShowClock(clock.text, clock.colour);
        // m_finished stays set until Restart clears it.
        if (clock.finished)
            m_finished = true;
    }

    // The end sequence runs once: it resets the game (which clears finished) before it returns, and a
    // step that arrives while it runs (a window's message loop) does not start it again.
    if (m_finished && !m_ending) {
        m_ending = true;
        const ChaseCourse::StatisticsArgs a = StatisticsArgs();
        try {
            EndGame(a.type, a.speed, a.duration, a.size, a.format);
        } catch (...) {
            // On an exception the guard is dropped so a later step can run the end sequence again,
            // and the exception is passed on.
            m_ending = false;
            throw;
        }
        m_ending = false;
    }
}

void CQelBChaseTrainerCtrl::Restart()
{
    StopMeasurement();
    if (m_gameView)
        m_gameView->SetStartEnabled(true);
    if (m_settingsView)
        m_settingsView->SetGroupsEnabled(true);
    SetRunning(false);
    SetContinuous(false);
    if (m_gameView)
        m_gameView->StopCountdown();
    m_finished = false;
    m_score.Reset();
    // DrawCourse also moves the target to the chosen course's first point.
    DrawCourse(m_courseChoice);
    if (m_gameView)
        m_gameView->ShowPercent(ChaseCourse::PercentText(m_score.percent));
}

void CQelBChaseTrainerCtrl::ShowBalance(std::int32_t x, std::int32_t y)
{
    if (m_gameView)
        m_gameView->Trainer().ShowBalance(x, y);
}

QString CQelBChaseTrainerCtrl::GetTrainingType()
{
    return ChaseCourse::TrainingType(m_courseChoice);
}

void CQelBChaseTrainerCtrl::ShowSettings()
{
    if (m_settingsView)
        m_settingsView->ShowModal();
}

void CQelBChaseTrainerCtrl::FillResult(CQelTraining* training)
{
    if (!training)
        return;
    training->SetResult(m_score.percent);
    training->SetDuration(ChaseCourse::GameSeconds(m_durationChoice));
    // Without a settings window, speed falls back to the stored choice and size to -1, which
    // SizeSetting then receives.
    const int speed = m_settingsView ? m_settingsView->ItemIndex(ChaseSettingsView::Speed) : m_speedChoice;
    const int size = m_settingsView ? m_settingsView->ItemIndex(ChaseSettingsView::Size) : -1;
    training->SetSpeed(ChaseCourse::SpeedWord(speed));
    training->SetData({});
    training->SetSettings(ChaseCourse::SizeSetting(size));
}

TrainerView* CQelBChaseTrainerCtrl::GetForm()
{
    return m_gameView ? &m_gameView->Trainer() : nullptr;
}

QString CQelBChaseTrainerCtrl::ResultText(ResultRounding) const
{
    // The record holds the panel's percentage (a float) unchanged.
    const CQelTraining* training = GetTraining();
    // With no training record the text is built from 0; the rounding argument is not used.
    return ChaseCourse::PercentText(training ? static_cast<float>(training->GetResult()) : 0.0f);
}

FinishedGame CQelBChaseTrainerCtrl::FinishedGameStatistics()
{
    return {FinishedGame::Kind::Chase, m_score.percent, false, 0};
}

// ---- settings and drawing

void CQelBChaseTrainerCtrl::ApplySettings(int durationChoice, int speedChoice, int courseChoice, int sizeChoice)
{
    m_durationChoice = durationChoice;
    m_speedChoice = speedChoice;
    m_courseChoice = courseChoice;
    ShowGameStatistics();
    // ShowGameStatistics has already run at this point, so it reports the previous target size.
    m_targetSize = ChaseCourse::TargetSizeFor(sizeChoice, m_targetSize);
    // The target is drawn collapsed until the next PlaceTarget gives it a centre.
    const ChaseCourse::Box box = ChaseCourse::CollapsedTargetBox(m_targetSize, UsesSiUnits());
    m_chart.target().setBounds(box.x0, box.y0, box.x1, box.y1);
}

void CQelBChaseTrainerCtrl::DrawCourse(int course)
{
    const bool si = UsesSiUnits();
    const ChaseCourse::Outline outline = ChaseCourse::CourseOutline(course, si);
    port::ChartShapeSeries& series = m_chart.courseOutline();
    series.setStyle(outline.style);
    // The outline is a square centred on the chart origin, with corners at plus and minus
    // outline.corner on both axes.
    series.setBounds(-outline.corner, -outline.corner, outline.corner, outline.corner);
    PlaceTarget(m_course.FirstPoint(course));
}

void CQelBChaseTrainerCtrl::PlaceTarget(TrackPoint centre)
{
    m_targetCentre = centre;
    // The stored centre stays in millimetres; only the drawn box depends on the unit setting.
    const ChaseCourse::Box box = ChaseCourse::TargetBox(centre, m_targetSize, UsesSiUnits());
    m_chart.target().setBounds(box.x0, box.y0, box.x1, box.y1);
}

TrackPoint CQelBChaseTrainerCtrl::UpdateTarget(std::uint32_t timeMs) const
{
    return m_course.UpdateTarget(timeMs, m_courseChoice, m_speedChoice, m_durationChoice);
}

void CQelBChaseTrainerCtrl::UpdateScore(std::int32_t x, std::int32_t y)
{
    // The hit test uses the placed centre in millimetres: exactly the drawn circle, in either unit.
    m_score.Count(x, y, m_targetCentre, m_targetSize);
    if (m_gameView)
        m_gameView->ShowPercent(ChaseCourse::PercentText(m_score.percent));
}

void CQelBChaseTrainerCtrl::SetAxisRange(int range)
{
    port::ChartModel& chart = m_chart.model();
    port::ChartAxis& bottom = chart.bottomAxis();
    port::ChartAxis& left = chart.leftAxis();
    // Only the bottom range is saved. The left axis is set last, so if it throws, the left range
    // is unchanged and only the bottom needs undoing.
    const double oldBottomMin = bottom.minimum(), oldBottomMax = bottom.maximum();
    try {
        const ChaseCourse::AxisRanges r = ChaseCourse::AxisRangesFor(range, UsesSiUnits());
        left.setAutomatic(false);
        bottom.setMinMax(r.bottomMin, r.bottomMax);
        try {
            left.setMinMax(r.leftMin, r.leftMax);
        } catch (...) {
            bottom.setMinMax(oldBottomMin, oldBottomMax);
            throw;
        }
    } catch (const std::exception& e) {
        // When no message sink is given, the program-wide sink shows the error.
        port::MessageSink& sink = GetMessages() ? *GetMessages() : port::messageSink();
        sink.show(QString::fromLocal8Bit(e.what()), QString::fromLatin1(kZoomErrorTitle), port::MessageIcon::Error);
    }
}

void CQelBChaseTrainerCtrl::DrawSensors()
{
    SensorLayout sensors;
    // Four sensor slots are always read; SensorCount is passed separately to the chart.
    for (int i = 0; i < 4; ++i)
        sensors[std::size_t(i)] = GetPlatform().Sensor(i);
    m_chart.DrawSensors(GetPlatform().SensorCount(), sensors, UsesSiUnits());
    // The default range is restored after the sensors are drawn, whatever range the game had set.
    SetAxisRange(kDefaultRange);
}
