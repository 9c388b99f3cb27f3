/*
 * Runs the shared machinery of a balance game. The constructor wires the controller to its
 * platform, dialogs, timers and clock and can bring the platform up. A repeating 30 ms scan timer,
 * started only by StartMeasurement, reads the newest sample set on each tick and turns it into a
 * centre of pressure. It passes that point to the derived game's OnSample and ShowBalance, paced
 * by a gate whose stamps all controllers share. When a game ends, EndGame counts and saves
 * statistics, and Finish fills the result in as a free game or marks it on the card.
 * ShowStatistics then fills the window's ten top rows, from the settings record or from a top-list
 * query.
 */
#include "training/CQelBBaseTrainerCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "data/CQelPerson.h"
#include "platform/BoardProtocol.h"
#include "port/Clock.h"
#include "port/MessageBox.h"
#include "port/StringTable.h"
#include "port/Timer.h"
#include "services/BeepThread.h"
#include "services/CQelBSettingsCtrl.h"
#include "services/CQelSettings.h"
#include "data/CQelTraining.h"
#include "services/SoundNumbers.h"
#include "training/PlatformBringUp.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>
#include <mutex>

// kelvo-translations: ErrorFrm _Platform_Failed _Card_Update_Failed _Card_Write_Failed
// kelvo-translations: BaseTrainerForm _Performed _AverageResult _BestSmallMaze _BestBigMaze _DonutsEaten _BestResult _BlocksSmashed _StarsCollected _CheckpointsPassed
namespace {

// The text of every ScanError raised in this stage of the arithmetic, by TruncateToInt and by the
// coordinate check.
constexpr const char* kInvalidOperation = "Invalid floating point operation";


} // namespace

QString LinkStatusText(int status)
{
    return QString::fromStdString(board::statusText(status));
}

// Examples: 2147483647.9 gives 2147483647 and -2147483648.9 gives -2147483648, because the cast
// truncates toward zero. 2147483648.0, NaN and infinities throw instead of reaching the cast.
int TruncateToInt(double value)
{
    // Anything outside (INT_MIN - 1, INT_MAX + 1) has no 32-bit integer part.
    if (!std::isfinite(value) || value <= -2147483649.0 || value >= 2147483648.0)
        throw ScanError(kInvalidOperation);
    return static_cast<int>(value);
}

bool FrameGate::NewSecond(std::uint32_t elapsedMs)
{
    // The subtraction is unsigned, so it still works after the millisecond counter wraps. Example:
    // with rateSecond 3000, an elapsed value of 3999 gives 999 and no new second, while 4250 gives
    // 1250 and moves the stamp down to the whole second 4000.
    if (static_cast<std::uint32_t>(elapsedMs - rateSecond) < 1000u)
        return false;
    rateSecond = elapsedMs - elapsedMs % 1000u;
    return true;
}

// The steps of one second are spread evenly: step n is allowed only once n × (1000 / limit) ms
// have passed since the step stamp. Example: a limit of 25 gives a spacing of 40 ms, so with 3
// steps made and stepSecond 5000, elapsed 5130 is due (130 ≥ 120) but 5110 is not. A limit of 999
// gives a spacing of 1, so nearly every 30 ms tick steps.
bool FrameGate::StepDue(std::uint32_t elapsedMs, int limit, int framesThisSecond)
{
    // A limit below 1 allows no pacing at all: every tick may step (as with a very high limit).
    const std::int64_t spacing = limit > 0 ? 1000 / limit : 0;
    const std::int64_t earliest = spacing * framesThisSecond;
    if (earliest > static_cast<std::int64_t>(static_cast<std::uint32_t>(elapsedMs - stepSecond)))
        return false;
    // The stamp snaps to the start of the current second, so the spacing is measured from that
    // whole second and not from the last step.
    stepSecond = elapsedMs - elapsedMs % 1000u;
    return true;
}

FrameGate& FrameGate::Shared()
{
    // A function-local static is created on first use and is one object for the whole program, so
    // controllers that run one after another continue from the same stamps.
    static FrameGate gate;
    return gate;
}

CQelBBaseTrainerCtrl::CQelBBaseTrainerCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                           CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread,
                                           std::uint8_t fromCard, const TrainerEnvironment& environment)
    : m_person(std::move(person)),
      m_dataManager(dataManager),
      m_settingsCtrl(settingsCtrl),
      m_beepThread(beepThread),
      m_freeGame(fromCard != 1),
      m_platform(environment.platform),
      m_dialogs(environment.dialogs),
      m_card(environment.card),
      m_ownTopList(!environment.topList && dataManager ? std::make_unique<DataManagerTopList>(*dataManager) : nullptr),
      m_topListSource(environment.topList ? environment.topList : m_ownTopList.get()),
      m_timers(environment.timers ? environment.timers : &port::qtTimerFactory()),
      m_clock(environment.clock ? environment.clock : &port::systemClock()),
      m_messages(environment.messages)
{
    // This is checked before the timer is created, because every later step dereferences both
    // pointers.
    if (!m_platform || !m_dialogs)
        throw std::invalid_argument("CQelBBaseTrainerCtrl needs a platform and dialogs");

    // The timer is created stopped and set to repeat every 30 ms. Only StartMeasurement starts it,
    // and only when the platform accepted the measurement.
    m_scanTimer = m_timers->create();
    m_scanTimer->stop();
    m_scanTimer->setSingleShot(false);
    m_scanTimer->setInterval(kScanIntervalMs);

    const int count = m_platform->SensorCount();
    const SensorCalibration first = m_platform->Sensor(0);
    // A platform with no sensors, or whose first sensor sits at the origin, counts as not
    // configured. It is brought up with configuration only: no zeroing and no measurement start.
    if (count == 0 || (first.PosX == 0 && first.PosY == 0))
        ConnectPlatform(true, false, false, false);

    // This runs after any bring-up, so the frame and first-frame callbacks end empty and only the
    // finished callback refers to this controller.
    InstallCallbacks();

    m_scanTimer->setCallback([this] { OnScanTimer(); });

    const QStringList arguments = environment.arguments ? *environment.arguments : QCoreApplication::arguments();
    // Index 0 is the program name. Each switch is accepted with or without a leading dash, and
    // "unlimited" lifts the step limit to 999 per second.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("fps") || arg == QLatin1String("-fps"))
            m_showFps = true;
        else if (arg == QLatin1String("unlimited") || arg == QLatin1String("-unlimited"))
            m_maxFps = kUnlimitedFps;
    }
}

CQelBBaseTrainerCtrl::~CQelBBaseTrainerCtrl()
{
    // The measurement stops first, so no tick or finished callback reaches the controller while
    // its members are cleared. The callbacks are emptied last so that the platform and timer keep
    // no reference to the destroyed object.
    StopMeasurement();
    m_person.reset();
    m_training = nullptr;
    m_dataManager = nullptr;
    SaveStatistics();
    m_scanTimer->stop();
    m_scanTimer->setCallback({});
    m_platform->ClearFrameCallback();
    m_platform->SetFinishedCallback({});
    m_platform->SetFirstFrameCallback({});
}

void CQelBBaseTrainerCtrl::SaveStatistics()
{
    if (m_settingsCtrl)
        m_settingsCtrl->SaveStatistics();
}

void CQelBBaseTrainerCtrl::InstallCallbacks()
{
    m_platform->ClearFrameCallback();
    m_platform->SetFinishedCallback([this] { OnMeasurementFinished(); });
    m_platform->SetFirstFrameCallback({});
}

bool CQelBBaseTrainerCtrl::IsScanning() const
{
    return m_scanTimer->isActive();
}

CQelSettings& CQelBBaseTrainerCtrl::Settings() const
{
    // Falls back to the process-wide settings instance when there is no settings controller or it
    // holds no settings.
    return m_settingsCtrl && m_settingsCtrl->GetSettings() ? *m_settingsCtrl->GetSettings()
                                                            : CQelSettings::GetInstance();
}

bool CQelBBaseTrainerCtrl::Prepare(CQelTraining* training)
{
    // The game keeps its own copy of the person: the shell's object may go away while the window runs.
    m_person = training && training->GetPerson() ? std::make_shared<const CQelPerson>(*training->GetPerson())
                                                 : nullptr;
    m_training = training;

    // The lighter sampling configuration is tried first. Only if it fails is a full bring-up with
    // configuration and zeroing run, still without a start. If both fail, the error window is
    // shown and the game window never opens.
    if (!ConfigurePlatform() && !ConnectPlatform(true, true, false, false)) {
        m_dialogs->ShowErrorWindow(m_dialogs->Text(QString::fromLatin1(kErrorWindow), QStringLiteral("_Platform_Failed")));
        return false;
    }
    return Run();
}

bool CQelBBaseTrainerCtrl::Run()
{
    // Without a window the result is just the completion flag as it stands.
    if (TrainerView* view = GetForm())
        view->RunModal();
    return IsCompleted();
}

bool CQelBBaseTrainerCtrl::ConnectPlatform(bool configure, bool zero, bool /*unused*/, bool start)
{
    std::function<bool()> startMeasurement;
    // A start step is handed to the bring-up only when asked for. Without it the platform is
    // configured but no measurement or scan begins.
    if (start)
        startMeasurement = [this] { return StartMeasurement(); };
    return PlatformBringUp::Run(*m_platform, *m_dialogs, configure, zero, std::move(startMeasurement),
                                [this] { OnMeasurementFinished(); });
}

bool CQelBBaseTrainerCtrl::ConfigurePlatform()
{
    return m_platform->ConfigureSampling();
}

QString CQelBBaseTrainerCtrl::LinkFailureText() const
{
    return PlatformBringUp::LinkFailureText(*m_platform);
}

bool CQelBBaseTrainerCtrl::StartMeasurement()
{
    // A running scan is stopped with its finished callback removed first. Otherwise stopping the
    // old measurement could run OnMeasurementFinished and restart it behind this call.
    if (m_scanTimer->isActive()) {
        m_scanTimer->stop();
        m_platform->SetFinishedCallback({});
        m_platform->StopMeasurement();
    }
    m_platform->SetFinishedCallback([this] { OnMeasurementFinished(); });
    // The duration is in seconds and the platform takes milliseconds. Example: the default 120 s
    // becomes 120000 ms.
    if (m_platform->StartMeasurement(static_cast<std::uint32_t>(m_duration) * 1000u)) {
        m_scanTimer->start();
        return true;
    }
    port::showPlainMessage(QStringLiteral("Starting measurement failed!\r\n") + LinkFailureText(), m_messages);
    return false;
}

void CQelBBaseTrainerCtrl::StopMeasurement()
{
    m_scanTimer->stop();
    m_platform->SetFinishedCallback({});
    m_platform->StopMeasurement();
}

void CQelBBaseTrainerCtrl::OnMeasurementFinished()
{
    // In continuous mode each measurement that runs out is restarted with the same duration. The
    // scan timer keeps running across the restart.
    if (!m_continuous)
        return;
    if (!m_platform->StartMeasurement(static_cast<std::uint32_t>(m_duration) * 1000u))
        port::showPlainMessage(port::LoadStr(port::IDS_FAILED_TO_START_MEASUREMENT), m_messages);
}

void CQelBBaseTrainerCtrl::StartOrReconnect()
{
    // Falls back from a plain start to a full bring-up with a start. If both fail, the error box
    // is shown and the cursor is reset from any busy state.
    if (StartMeasurement())
        return;
    if (ConnectPlatform(true, false, false, true))
        return;
    port::showErrorBox(port::LoadStr(port::IDS_CANNOT_START_SCAN), m_messages);
    m_dialogs->SetCursor(TrainerDialogs::Cursor::Default);
}

void CQelBBaseTrainerCtrl::EndGame(const QString& type, const QString& speed, const QString& duration,
                                   const QString& size, const QString& format)
{
    Stop();
    SetContinuous(false);
    if (m_beepThread)
        m_beepThread->Play(sound::End);
    // Only the time format "min:s" ranks lower results first. This flag is also what the card
    // result window and ResultText receive.
    m_lowerIsBetter = format == QLatin1String("min:s");
    // Every game that ends with a result counts, free, with a person or from the card; a stopped game
    // never comes here. The settings file gets the count at once, so that a kiosk switched off with the
    // window still open keeps it; a failed save has shown its message and the game goes on.
    CountFinishedGame(Settings(), FinishedGameStatistics());
    SaveStatistics();
    Finish();
    ShowStatistics(type, speed, duration, size, format);
    // A game without a window resets itself through Restart instead of the window's ResetGame.
    if (TrainerView* view = GetForm())
        view->ResetGame();
    else
        Restart();
    StartOrReconnect();
}

QString CQelBBaseTrainerCtrl::ResultText(ResultRounding rounding) const
{
    // With no training the text is built from a result of 0.
    return ::ResultText(m_training ? m_training->GetResult() : 0.0, rounding, m_lowerIsBetter);
}

bool CQelBBaseTrainerCtrl::Finish()
{
    if (!m_training)
        return false;
    const QString errorWindow = QString::fromLatin1(kErrorWindow);

    // A free game only fills its result and title. It returns false because nothing is marked on a
    // card.
    if (m_freeGame) {
        FillResult(m_training);
        if (TrainerView* view = GetForm())
            view->SimpleFinishedTitle();
        return false;
    }
    if (!m_person)
        return false;
    // Without a card source the state is unknown and the error is "no device", so such a game ends
    // in the card-write error.
    const int state = m_card ? m_card->GetState() : CS_NOT_KNOWN;
    const int error = m_card ? m_card->GetError() : CE_NO_DEVICE;
    if (state == CS_NO_CARD) {
        m_dialogs->ShowErrorWindow(m_dialogs->Text(errorWindow, QStringLiteral("_Card_Update_Failed")));
        return false;
    }
    if (error == CE_NO_DEVICE) {
        m_dialogs->ShowErrorWindow(m_dialogs->Text(errorWindow, QStringLiteral("_Card_Write_Failed")));
        return false;
    }

    FillResult(m_training);
    m_training->SetType(GetTrainingType());

    bool marked = false;
    {
        // The card lock covers the whole read and write of the current exercise. The exercise is
        // marked only when the index finds one and CardResult yields a value.
        std::lock_guard<Mutex> lock(CardLock);
        // The card's index comes from the card: mark only an exercise that exists, with a result that
        // has a 32-bit integer part.
        Training* exercise = CardData.CurrentTraining();
        const std::optional<std::int32_t> result = CardResult(m_training->GetResult());
        if (exercise && result) {
            exercise->Done = 1;
            exercise->HasResult = 1;
            exercise->Result = *result;
            marked = true;
        }
    }
    if (!marked) {
        m_dialogs->ShowErrorWindow(m_dialogs->Text(errorWindow, QStringLiteral("_Card_Update_Failed")));
        return false;
    }

    // There is a short pause before the card result window. The game window closes after it, and
    // true is the one success path of Finish.
    m_clock->sleepMs(kResultPauseMs);
    m_dialogs->ShowCardResult(m_dataManager, m_training, m_lowerIsBetter, ResultText(ResultRounding::TowardZero));
    if (TrainerView* view = GetForm())
        view->CloseWindow();
    return true;
}

void CQelBBaseTrainerCtrl::CalculateCoordinates(const RawSampleSet& raw, std::int8_t sensorCount,
                                                const SensorLayout& sensors, float& x, float& y, float& total)
{
    // The count is clamped to 0..4, so a negative count reads no sensor and a larger one reads
    // only the first four.
    const int count = sensorCount < 0 ? 0 : (sensorCount > 4 ? 4 : sensorCount);
    float sumX = 0.0f, sumY = 0.0f, sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        // The raw value and the zero are subtracted as ints before the gain is applied, so a raw
        // value below the zero gives a negative force.
        const float force = static_cast<float>(static_cast<int>(raw[i]) - static_cast<int>(sensors[i].Zero)) *
                            sensors[i].Gain;
        sum += force;
        // The position is the force-weighted mean of the sensor positions. Example: sensors at x 0
        // and 400 with forces 30 and 10 give 4000 / 40 = 100.
        sumX += static_cast<float>(sensors[i].PosX) * force;
        sumY += static_cast<float>(sensors[i].PosY) * force;
    }
    total = sum;
    // The comparison is strict. A total of exactly 10 N, or a platform pressed by nothing, leaves
    // the point at the origin.
    if (sum > kMinTotalForce) {
        x = sumX / sum;
        y = sumY / sum;
    } else {
        x = 0.0f;
        y = 0.0f;
    }
}

void CQelBBaseTrainerCtrl::CalculateCoordinates(const RawSampleSet& raw, std::int8_t sensorCount, float& x,
                                                float& y, float& total) const
{
    SensorLayout sensors;
    // All four sensors are copied whatever the count, because the static overload decides how many
    // it reads.
    for (int i = 0; i < 4; ++i)
        sensors[i] = m_platform->Sensor(i);
    float cx = 0.0f, cy = 0.0f, ct = 0.0f;
    CalculateCoordinates(raw, sensorCount, sensors, cx, cy, ct);
    // A gain or a sum beyond the float range is the arithmetic fault of this stage; the position of the
    // tick then stays as it was.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(ct))
        throw ScanError(kInvalidOperation);
    x = cx;
    y = cy;
    total = ct;
}

void CQelBBaseTrainerCtrl::ReportStage(const QString& message, const std::exception& error)
{
    // Stopping the timer means no later tick runs until a measurement is started again. The
    // message is the stage's text followed by the exception's text.
    m_scanTimer->stop();
    port::showPlainMessage(message + QString::fromLocal8Bit(error.what()), m_messages);
}

void CQelBBaseTrainerCtrl::OnScanTimer()
{
    std::uint32_t elapsed = 0;
    RawSampleSet raw{};
    float x = 0.0f, y = 0.0f, total = 0.0f;

    // 1: the newest sample set.
    try {
        // Without a new sample set the tick ends here and none of the later stages runs.
        if (!m_platform->GetLastMeasurement(elapsed, raw))
            return;
    } catch (const std::exception& e) {
        m_scanTimer->stop();
        port::showPlainMessage(QStringLiteral("Error while GetSaveLastMeasurement()\r\n") +
                                   QString::fromLocal8Bit(e.what()) + QStringLiteral("\r\n") + LinkFailureText(),
                               m_messages);
    }

    // 2: centre of pressure.
    try {
        // Each stage has its own try block, so a failure in one stage does not keep the later
        // stages of the same tick from running.
        const int count = m_platform->SensorCount();
        CalculateCoordinates(raw, static_cast<std::int8_t>(count), x, y, total);
    } catch (const std::exception& e) {
        ReportStage(QStringLiteral("Error while calculating coordinates!\r\n"), e);
    }

    // 3: frames-per-second display.
    try {
        FrameGate& gate = FrameGate::Shared();
        // When a new second begins, the steps of the second just ended are shown (if fps was
        // switched on) and the counter starts again from zero for StepDue.
        if (gate.NewSecond(elapsed)) {
            if (m_showFps) {
                if (TrainerView* view = GetForm())
                    view->ShowFrameRate(QStringLiteral("FPS:") + QString::number(m_framesThisSecond));
            }
            m_framesThisSecond = 0;
        }
    } catch (const std::exception& e) {
        ReportStage(QStringLiteral("Error handling frames OnScanTimer!\r\n"), e);
    }

    // 4: one game step, at most the frame-rate limit per second.
    try {
        FrameGate& gate = FrameGate::Shared();
        if (gate.StepDue(elapsed, m_maxFps, m_framesThisSecond)) {
            // Truncation happens only when a step is due. A centre of pressure outside the 32-bit
            // range ends this stage with a ScanError.
            const int ix = TruncateToInt(x);
            const int iy = TruncateToInt(y);
            OnSample(static_cast<std::int32_t>(elapsed), ix, iy, m_running);
            ++m_framesThisSecond;
        }
    } catch (const std::exception& e) {
        ReportStage(QStringLiteral("Error while showing measurement!\r\n"), e);
    }

    // 5: the balance cross, every second tick.
    try {
        // The counter goes 0, 1, 2 and then back to 0 after drawing. Traced from the start, the
        // cross is drawn on the third tick and then on every second tick, which is every 60 ms.
        if (m_balanceTick > 1) {
            ShowBalance(TruncateToInt(x), TruncateToInt(y));
            m_balanceTick = 0;
        }
        ++m_balanceTick;
    } catch (const std::exception& e) {
        ReportStage(QStringLiteral("Error while drawing axis!\r\n"), e);
    }
}

// ---- statistics and top-10 list ----

void CQelBBaseTrainerCtrl::ClearTopList()
{
    TrainerView* view = GetForm();
    if (!view)
        return;
    // Rows 1 to 10 get their number and a dot, with an empty value.
    for (int row = 1; row <= 10; ++row)
        view->SetTopRow(row, QString::number(row) + QLatin1Char('.'), QString());
}

CQelTraining* CQelBBaseTrainerCtrl::GetFirstTraining()
{
    // The cursor walks m_topList, and the returned pointers point into that list, so they are
    // valid only until the list is filled again.
    m_topPosition = m_topList.begin();
    return GetNextTraining();
}

CQelTraining* CQelBBaseTrainerCtrl::GetNextTraining()
{
    if (m_topPosition == m_topList.end())
        return nullptr;
    return &*m_topPosition++;
}

bool CQelBBaseTrainerCtrl::ShowStatistics(QString type, QString speed, QString duration, QString /*size*/,
                                          QString format)
{
    TrainerView* view = GetForm();
    // Without a window there is nothing to fill, and this still counts as success.
    if (!view)
        return true;
    const QString section = QString::fromLatin1(kBaseSection);
    auto row = [&](int n, const char* key, int value) {
        view->SetTopRow(n, m_dialogs->Text(section, QString::fromLatin1(key)), QString::number(value));
    };
    auto average = [](int sum, int count) { return count > 0 ? sum / count : 0; };

    if (!m_person) {
        const CQelSettings& s = Settings();
        int filled = 0;
        // The game is matched by English words within the type. Averages use integer division and
        // are 0 before any game.
        if (type.contains(QLatin1String("Chase"))) {
            row(1, "_Performed", s.GetChaseCounter());
            row(2, "_AverageResult", average(s.GetChaseAverage(), s.GetChaseCounter()));
            filled = 2;
        } else if (type.contains(QLatin1String("Maze"))) {
            row(1, "_Performed", s.GetMazeCounter());
            row(2, "_BestSmallMaze", s.GetMazeBestSmall());
            row(3, "_BestBigMaze", s.GetMazeBestBig());
            row(4, "_DonutsEaten", s.GetMazeDonuts());
            filled = 4;
        } else if (type.contains(QLatin1String("Tennis"))) {
            row(1, "_Performed", s.GetTennisCounter());
            row(2, "_BestResult", s.GetTennisBest());
            row(3, "_BlocksSmashed", s.GetTennisSmash());
            filled = 3;
        } else if (type.contains(QLatin1String("Stepper"))) {
            row(1, "_Performed", s.GetStepperCounter());
            row(2, "_BestResult", s.GetStepperBest());
            row(3, "_StarsCollected", s.GetStepperStars());
            filled = 3;
        } else if (type.contains(QLatin1String("Static"))) {
            row(1, "_Performed", s.GetStaticCounter());
            row(2, "_AverageResult", average(s.GetStaticAverage(), s.GetStaticCounter()));
            row(3, "_CheckpointsPassed", s.GetStaticCheckpoints());
            filled = 3;
        }
        // Rows after the filled ones are cleared. A type that matches no game fills nothing and
        // clears only rows 6 to 10, so rows 1 to 5 keep their text.
        const int firstEmpty = filled > 0 ? filled + 1 : 6;
        for (int n = firstEmpty; n <= 10; ++n)
            view->SetTopRow(n, QString(), QString());
        return true;
    }

    // Without a database there is nothing to query: the rows stay as they are and nothing is read.
    if (!m_topListSource)
        return false;
    try {
        CQelTopTenQuery query;
        query.personID = m_person->GetID();
        query.type = type;
        // Chase results are compared only at the same speed, and static-pattern results only at
        // the same duration. The match uses the translated game names, unlike the English words
        // above.
        if (type.contains(port::LoadStr(port::IDS_CHASE))) {
            query.match = CQelTopTenQuery::Match::SameSpeed;
            query.speed = speed;
        } else if (type.contains(port::LoadStr(port::IDS_STATIC_PATTERN))) {
            query.match = CQelTopTenQuery::Match::SameDuration;
            query.duration = duration;
        }
        query.order = format == QLatin1String("min:s") ? CQelTopTenQuery::Order::ResultAscending
                                                       : CQelTopTenQuery::Order::ResultDescending;
        QStringList names;
        // The cursor is set to the end before the query refills the list.
        m_topPosition = m_topList.end();
        if (!m_topListSource->RunTrainingQuery(query, m_topList, names))
            throw std::runtime_error(m_topListSource->LastErrorText().toStdString());
        ClearTopList();
        int position = 0;
        // The position advances for every training read, including skipped ones. A training of
        // another type therefore leaves its numbered row as ClearTopList wrote it and still uses
        // one of the ten places.
        for (CQelTraining* t = GetFirstTraining(); t && position < 10; t = GetNextTraining(), ++position) {
            if (!t->GetType().contains(type))
                continue;
            // A result that is not finite or exceeds 32 bits throws here. The catch below then
            // shows the message and returns false, with the rows filled so far kept.
            view->SetTopRow(position + 1, QString::number(position + 1) + QStringLiteral(". ") + t->GetTrainingName(),
                            QString::number(TruncateToInt(t->GetResult())));
        }
    } catch (const std::exception& e) {
        port::showPlainMessage(QStringLiteral("Error Updating Top List!\n") + QString::fromLocal8Bit(e.what()),
                               m_messages);
        return false;
    }
    return true;
}

QString CQelBBaseTrainerCtrl::GameTitle(const QString& gameName) const
{
    if (!m_person)
        return gameName;
    return gameName + QStringLiteral(" - ") + m_person->GetFirstName() + QLatin1Char(' ') + m_person->GetLastName();
}

std::optional<Training> CQelBBaseTrainerCtrl::CurrentCardExercise()
{
    std::lock_guard<Mutex> lock(CardLock);
    if (const Training* current = CardData.CurrentTraining())
        return *current;
    return std::nullopt;
}
