/*
 * Runs one weight measurement on the platform and turns it into a weight, a body-mass index and,
 * where a person with a card is known, a card update. Prepare configures or connects the platform,
 * builds the chart and opens the window modally. StartMeasurement arms a repeating 10 ms scan
 * timer, and each tick goes OnScanTimer → ShowMeasurement. That path reads a sample, computes the
 * force, updates the live weight, moves the chart point and feeds SteadyReading. When
 * SteadyReading reports Done, ShowResult stops the scan, shows the result under a dimming layer
 * and may call WriteWeightToCard.
 */
#include "training/CQelBWeightCtrl.h"

#include "card/Card.h"
#include "card/CardCodes.h"
#include "data/CQelPerson.h"
#include "port/Clock.h"
#include "port/MessageBox.h"
#include "port/Timer.h"
#include "services/BeepThread.h"
#include "services/CQelBSettingsCtrl.h"
#include "services/CQelSettings.h"
#include "training/PlatformBringUp.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

// kelvo-translations: ErrorFrm _Platform_Failed _Card_Update_Failed _Card_Write_Failed

namespace {

// The sound number passed to BeepThread::Play when the result is shown.
constexpr int kSoundEnd = 3;

} // namespace

CQelBWeightCtrl::CQelBWeightCtrl(CQelBDataManager* dataManager, std::shared_ptr<const CQelPerson> person,
                                 CQelBSettingsCtrl* settingsCtrl, BeepThread* beepThread, std::uint8_t /*fromCard*/,
                                 std::uint8_t fromCardList, const WeightEnvironment& environment)
    : m_person(std::move(person)),
      m_dataManager(dataManager),
      m_settingsCtrl(settingsCtrl),
      m_beepThread(beepThread),
      m_free(fromCardList != 1),
      m_platform(environment.trainer.platform),
      m_dialogs(environment.trainer.dialogs),
      m_cardStatus(environment.trainer.card),
      m_cardCommands(environment.cardCommands),
      m_card(environment.card ? environment.card : &CardData),
      m_timers(environment.trainer.timers ? environment.trainer.timers : &port::qtTimerFactory()),
      m_clock(environment.trainer.clock ? environment.trainer.clock : &port::systemClock()),
      m_messages(environment.trainer.messages)
{
    // Every later step dereferences these two, so construction fails at once with
    // std::invalid_argument instead.
    if (!m_platform || !m_dialogs)
        throw std::invalid_argument("CQelBWeightCtrl needs a platform and dialogs");

    // The settings controller's settings win when it has any; otherwise the process-wide settings
    // supply the unit system.
    const CQelSettings& settings = m_settingsCtrl && m_settingsCtrl->GetSettings() ? *m_settingsCtrl->GetSettings()
                                                                                  : CQelSettings::GetInstance();
    m_si = settings.GetUnits();

    // The timer is created stopped and repeating at 10 ms; only StartMeasurement starts it.
    m_scanTimer = m_timers->create();
    m_scanTimer->stop();
    m_scanTimer->setSingleShot(false);
    m_scanTimer->setInterval(kScanIntervalMs);

    // A platform with no sensors, or whose first sensor sits at (0,0), counts as unconfigured and
    // is connected and configured without zeroing or starting.
    const SensorCalibration first = m_platform->Sensor(0);
    if (m_platform->SensorCount() == 0 || (first.PosX == 0 && first.PosY == 0))
        ConnectPlatform(true, false, false, false);
    InstallCallbacks();

    WeightWindowFactory& windows = environment.windows ? *environment.windows : qtWeightWindows();
    m_view = windows.CreateWeightWindow(*this, m_chart);

    // With a known person the height comes from their record and cannot be changed; without one, a
    // default height in the current units is used and the buttons stay as the window made them.
    if (m_person) {
        m_view->SetHeightButtonsEnabled(false);
        m_height = HeightEntry::ForPerson(m_person->GetHeight(), m_si);
        m_view->AppendToCaption(QStringLiteral(" - ") + m_person->GetFirstName() + QLatin1Char(' ') +
                                m_person->GetLastName());
    } else {
        m_height = HeightEntry::Default(m_si);
    }
    ShowHeightPanels();
    // The tick callback is set only once the window exists, because OnScanTimer writes to the
    // view.
    m_scanTimer->setCallback([this] { OnScanTimer(); });
}

CQelBWeightCtrl::~CQelBWeightCtrl()
{
    // The measurement and every callback are cleared before the window goes, so no timer tick or
    // platform event can reach a half-destroyed controller.
    StopMeasurement();
    m_scanTimer->stop();
    m_scanTimer->setCallback({});
    m_platform->ClearFrameCallback();
    m_platform->SetFinishedCallback({});
    m_platform->SetFirstFrameCallback({});
    m_view.reset();
}

void CQelBWeightCtrl::InstallCallbacks()
{
    m_platform->ClearFrameCallback();
    // A 180-second measurement that ends is not restarted: the screen keeps its last sample.
    m_platform->SetFinishedCallback([] {});
    m_platform->SetFirstFrameCallback({});
}

bool CQelBWeightCtrl::IsScanning() const
{
    return m_scanTimer->isActive();
}

QString CQelBWeightCtrl::Translate(const QString& window, const QString& key) const
{
    return m_dialogs->Text(window, key);
}

void CQelBWeightCtrl::Report(const QString& text)
{
    port::showPlainMessage(text, m_messages);
}

void CQelBWeightCtrl::ShowHeightPanels()
{
    m_view->ShowHeight(QString::number(m_height.Height()));
    m_view->ShowInches(QString::number(m_height.Inches()));
}

void CQelBWeightCtrl::SetProgress(int position)
{
    // Keeps the bar within 0..250; for example, 260 shows as 250.
    m_progress = std::clamp(position, 0, kProgressMax);
    m_view->SetProgress(m_progress);
}

// ---- platform

bool CQelBWeightCtrl::ConfigurePlatform()
{
    return m_platform->ConfigureSampling();
}

bool CQelBWeightCtrl::ConnectPlatform(bool configure, bool zero, bool /*unused*/, bool start)
{
    // Without `start` the bring-up gets an empty function and does not begin a measurement.
    std::function<bool()> startMeasurement;
    if (start)
        startMeasurement = [this] { return StartMeasurement(); };
    // A 180-second measurement that ends is not restarted: the screen keeps its last sample.
    return PlatformBringUp::Run(*m_platform, *m_dialogs, configure, zero, std::move(startMeasurement), [] {});
}

bool CQelBWeightCtrl::Prepare()
{
    // Connecting is tried only when plain configuring fails; the error window appears only when
    // both fail.
    if (!ConfigurePlatform() && !ConnectPlatform(true, true, false, false)) {
        m_dialogs->ShowErrorWindow(
            m_dialogs->Text(QString::fromLatin1(kErrorWindow), QStringLiteral("_Platform_Failed")));
        return false;
    }
    m_done = false;
    m_view->BuildBmiChart(m_person.get());
    return Run();
}

bool CQelBWeightCtrl::Run()
{
    m_view->RunModal();
    return true;
}

bool CQelBWeightCtrl::StartMeasurement()
{
    // Every start sums only its own readings.
    m_reading.Start();
    // A measurement already running is stopped first, with its finished callback removed, so that
    // the new start begins from a stopped platform.
    if (m_scanTimer->isActive()) {
        m_scanTimer->stop();
        m_platform->SetFinishedCallback({});
        m_platform->StopMeasurement();
    }
    m_platform->SetFinishedCallback([] {});
    // 180 seconds become 180000 ms, computed unsigned.
    if (m_platform->StartMeasurement(static_cast<std::uint32_t>(kMeasurementSeconds) * 1000u)) {
        // A successful start resets the second mark, the done flag, the point size and the bar, so
        // each measurement begins with a fresh chart point and progress.
        m_secondMark = 0;
        m_done = false;
        m_chart.SetPersonSize(BmiChart::kPersonPointSize);
        SetProgress(0);
        m_scanTimer->start();
        return true;
    }
    // On failure the timer stays stopped and the message adds the platform's link failure text.
    Report(QStringLiteral("Starting measurement failed!\r\n") + PlatformBringUp::LinkFailureText(*m_platform));
    return false;
}

void CQelBWeightCtrl::StopMeasurement()
{
    m_scanTimer->stop();
    m_platform->SetFinishedCallback({});
    m_platform->StopMeasurement();
}

// ---- height buttons

void CQelBWeightCtrl::HeightUp()
{
    // The panels are redrawn only when the entry actually changed, for example when a limit has
    // not been reached.
    if (m_height.Up())
        ShowHeightPanels();
}

void CQelBWeightCtrl::HeightDown()
{
    if (m_height.Down())
        ShowHeightPanels();
}

void CQelBWeightCtrl::InchUp()
{
    if (m_height.InchUp())
        ShowHeightPanels();
}

void CQelBWeightCtrl::InchDown()
{
    if (m_height.InchDown())
        ShowHeightPanels();
}

// ---- scan loop

void CQelBWeightCtrl::OnScanTimer()
{
    std::uint32_t elapsed = 0;
    RawSampleSet raw{};
    float x = 0.0f, y = 0.0f, total = 0.0f;

    try {
        // A false return means no new sample: the tick ends quietly and the timer keeps running.
        if (!m_platform->GetLastMeasurement(elapsed, raw))
            return;
    } catch (const std::exception& e) {
        // Each of the three stages has its own handler; any failure stops the scan timer for good
        // and reports which stage failed.
        m_scanTimer->stop();
        Report(QStringLiteral("Error while GetSaveLastMeasurement()\r\n") + QString::fromLocal8Bit(e.what()) +
               QStringLiteral("\r\nLast status:") + LinkStatusText(m_platform->GetLastStatus()) +
               QStringLiteral("\r\n") + m_platform->GetLastReplyText());
        return;
    }

    try {
        SensorLayout sensors;
        // Exactly four sensor calibrations are copied; SensorCount tells CalculateCoordinates how
        // many of them count.
        for (int i = 0; i < 4; ++i)
            sensors[std::size_t(i)] = m_platform->Sensor(i);
        CQelBBaseTrainerCtrl::CalculateCoordinates(raw, static_cast<std::int8_t>(m_platform->SensorCount()), sensors,
                                                   x, y, total);
        // A non-finite coordinate or force is turned into an error, so it never reaches the
        // integer truncation below.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(total))
            throw ScanError("Invalid floating point operation");
    } catch (const std::exception& e) {
        m_scanTimer->stop();
        Report(QStringLiteral("Error while calculating coordinates!\r\n") + QString::fromLocal8Bit(e.what()));
        return;
    }

    try {
        ShowMeasurement(static_cast<std::int32_t>(elapsed), TruncateToInt(x), TruncateToInt(y), TruncateToInt(total));
    } catch (const std::exception& e) {
        m_scanTimer->stop();
        Report(QStringLiteral("Error while showing measurement!\r\n") + QString::fromLocal8Bit(e.what()));
    }
}

void CQelBWeightCtrl::ShowMeasurement(std::int32_t elapsedMs, std::int32_t /*x*/, std::int32_t /*y*/,
                                      std::int32_t force)
{
    const int scaled = WeightRules::ScaledForce(force, m_si);
    m_view->ShowWeight(WeightRules::LiveWeightText(scaled));

    const std::int64_t t = elapsedMs;
    const std::int64_t mark = m_secondMark;
    // m_secondMark holds the last whole second. With mark 2000, samples at 2000..2099 ms leave the
    // point where it is, while 2100 ms moves it. At 3050 ms the point also shrinks by one (down to
    // kSmallestPoint), and the mark then becomes 3000. m_weight is updated only here, so the
    // result uses the last placed weight.
    if (t >= mark + kPointStepMs) {
        if (t >= mark + 1000 && m_chart.PersonSize() > BmiChart::kSmallestPoint)
            m_chart.SetPersonSize(m_chart.PersonSize() - 1);
        m_weight = scaled / WeightRules::kNewtonsPerKilogram;
        m_chart.PlacePerson(m_height.ChartHeight(), m_weight);
    }

    // Repeated leaves the bar unchanged. Unsteady drops the bar back to kRestartCount and restores
    // the full point size. Filling, Steady and Done each advance the bar by one, and Done also
    // ends the measurement.
    switch (m_reading.Add(static_cast<std::uint32_t>(elapsedMs), scaled)) {
    case SteadyReading::Outcome::Repeated:
        break;
    case SteadyReading::Outcome::Unsteady:
        SetProgress(SteadyReading::kRestartCount);
        m_chart.SetPersonSize(BmiChart::kPersonPointSize);
        break;
    case SteadyReading::Outcome::Done:
        m_done = true;
        SetProgress(m_progress + 1);
        break;
    case SteadyReading::Outcome::Filling:
    case SteadyReading::Outcome::Steady:
        SetProgress(m_progress + 1);
        break;
    }

    // t - t % 1000 rounds down to the whole second, for example 3050 → 3000.
    if (t - mark >= 1000)
        m_secondMark = static_cast<std::uint32_t>(t - t % 1000);
    // The result is shown in the same tick that reached Done, after the bar has advanced.
    if (m_done)
        ShowResult();
}

// ---- result

void CQelBWeightCtrl::ShowResult()
{
    StopMeasurement();
    if (m_beepThread)
        m_beepThread->Play(kSoundEnd);
    // The main thread blocks for 500 ms between the end sound and the result.
    m_clock->sleepMs(kResultPauseMs);
    m_view->RestoreStartPicture();

    {
        // The layer goes on every path, also when the dialog fails.
        const std::unique_ptr<DimmingLayer> dimming = m_view->ShowDimmingLayer();
        // BMI and the result text use the weight in the measured units; only afterwards is the
        // weight converted to kilograms for the card write.
        m_bmi = WeightRules::Bmi(m_weight, m_height.HeightCm(), m_si);
        const QString weightText = WeightRules::ResultWeightText(m_weight);
        if (!m_si)
            m_weight *= WeightRules::kKilogramsPerPound;
        // Without a BMI the class caption is left empty.
        const QString className = m_bmi ? m_view->ClassCaption(WeightRules::ClassOf(*m_bmi)) : QString();
        m_view->ShowResult(weightText, WeightRules::BmiText(m_bmi, className));
    }

    // Only a measurement for a known person started from the card list writes to the card.
    if (m_person && !m_free)
        WriteWeightToCard();
}

void CQelBWeightCtrl::WriteWeightToCard()
{
    const QString errorWindow = QString::fromLatin1(kErrorWindow);
    // With no status source the state counts as unknown and the error as no device, so the
    // write-failed message is shown.
    const int state = m_cardStatus ? m_cardStatus->GetState() : CS_NOT_KNOWN;
    const int error = m_cardStatus ? m_cardStatus->GetError() : CE_NO_DEVICE;
    if (state == CS_NO_CARD) {
        m_dialogs->ShowErrorWindow(m_dialogs->Text(errorWindow, QStringLiteral("_Card_Update_Failed")));
        return;
    }
    if (error == CE_NO_DEVICE) {
        m_dialogs->ShowErrorWindow(m_dialogs->Text(errorWindow, QStringLiteral("_Card_Write_Failed")));
        return;
    }

    // Card fields are changed only under the shared card lock; the write command is issued
    // afterwards, if a command target exists.
    std::lock_guard<Mutex> lock(CardLock);
    m_card->Weight = static_cast<float>(WeightRules::CardWeightKilograms(m_weight));
    // Without a current training only the weight is stored.
    if (Training* exercise = m_card->CurrentTraining()) {
        exercise->Done = 1;
        exercise->HasResult = 1;
        exercise->Result = WeightRules::CardResult(m_weight);
    }
    if (m_cardCommands)
        m_cardCommands->SetCardCommand(CARD_CMD_WRITE_WEIGHT);
}
