/*
 * Runs the tare measurement end to end: OK configures or brings up the platform, warns about
 * sensors that report not connected, zeroes the board and starts a 2-second measurement, and the
 * timer drives the progress bar and the time-out. The platform's finished callback runs
 * OnZeroMeasured, which averages each sensor's samples into its zero offset and writes the
 * parameter block. m_measuring and m_closed guard against a late finished callback or timer tick,
 * and m_failed makes the next OK close the window with 2.
 */
#include "training/ZeroMeasurement.h"

#include "port/MessageBox.h"
#include "port/Timer.h"
#include "services/BeepThread.h"
#include "services/SoundNumbers.h"
#include "training/PlatformBringUp.h"

#include <algorithm>

// kelvo-translations: ZeroMeasurementForm _No_Samples _Write_Failed
// kelvo-translations: ErrorFrm _Platform_Failed

namespace {

constexpr int kMaxSensors = 4;

} // namespace

// Clears every platform callback so that none set earlier on the shared platform reaches this
// object.
ZeroMeasurement::ZeroMeasurement(ZeroMeasurementView& view, BeepThread* sound, const ZeroMeasurementEnvironment& environment)
    : m_view(view), m_sound(sound), m_platform(*environment.platform), m_dialogs(*environment.dialogs),
      m_messages(environment.messages),
      m_timer((environment.timers ? *environment.timers : port::qtTimerFactory()).create())
{
    m_timer->setInterval(kTickMs);
    m_timer->setSingleShot(false);
    m_timer->setCallback([this] { ZeroTimerTimer(); });
    m_platform.ClearFrameCallback();
    m_platform.SetFinishedCallback({});
    m_platform.SetFirstFrameCallback({});
}

ZeroMeasurement::~ZeroMeasurement()
{
    // The finished callback is cleared before StopMeasurement because stopping runs it when one is
    // set, which would call OnZeroMeasured on an object being destroyed.
    m_timer->stop();
    m_platform.SetFinishedCallback({});
    m_platform.ClearFrameCallback();
    m_platform.SetFirstFrameCallback({});
    m_platform.StopMeasurement();
}

QString ZeroMeasurement::Text(const char* window, const char* key) const
{
    return m_dialogs.Text(QString::fromLatin1(window), QString::fromLatin1(key));
}

bool ZeroMeasurement::TimerActive() const { return m_timer->isActive(); }

void ZeroMeasurement::OkImageClick()
{
    if (m_measuring || m_closed)
        return; // the OK picture is off while a measurement runs
    if (m_failed) {
        CloseWith(kResultFailed);
        return;
    }
    m_elapsed = 0;
    if (m_sound)
        m_sound->Play(sound::Click);

    // ConfigurePlatform is tried first; only when it fails does a full bring-up with configuration
    // and zeroing run, and only when both fail does the window show the platform error.
    if (!ConfigurePlatform() && !Prepare(true, true, false)) {
        Fail(Text(kErrorWindow, "_Platform_Failed"));
        return;
    }

    // The channel check only warns: a sensor reported as not connected still goes on to the
    // measurement.
    if (m_platform.ReadChannelStatus()) {
        std::vector<std::uint8_t> statuses;
        const int sensors = std::clamp(m_platform.SensorCount(), 0, kMaxSensors);
        for (int s = 0; s < sensors; ++s)
            statuses.push_back(m_platform.ChannelStatusBits(s));
        const QString notConnected = NotConnectedText(statuses);
        if (!notConnected.isEmpty())
            port::showPlainMessage(notConnected, m_messages);
    }

    StartZeroMeasurement();
}

void ZeroMeasurement::StartZeroMeasurement()
{
    // A failed zeroing command falls back to a full bring-up that also starts the measurement; if
    // that fails too, the window closes with 2 at once.
    if (!m_platform.Zero() && !Prepare(true, true, true)) {
        CloseWith(kResultFailed);
        return;
    }

    // The callback, the flag and the timer are set before the start, so a measurement that ends
    // quickly still finds m_measuring true.
    m_platform.SetFinishedCallback([this] { OnZeroMeasured(); });
    m_measuring = true;
    m_view.SetOkEnabled(false);
    m_timer->start();

    // One retry through Prepare, which sets the finished callback again before starting; if it
    // also fails, the timer stops and the window closes with 2.
    if (!m_platform.StartMeasurement(kMeasurementMs)) {
        m_platform.SetFinishedCallback({});
        if (!Prepare(true, true, true)) {
            EndMeasurement();
            CloseWith(kResultFailed);
            return;
        }
    }
    m_dialogs.SetCursor(TrainerDialogs::Cursor::Busy);
}

bool ZeroMeasurement::Prepare(bool configure, bool zero, bool start)
{
    m_dialogs.SetCursor(TrainerDialogs::Cursor::Busy);
    if (!m_platform.BringUp(configure, zero)) {
        m_dialogs.SetCursor(TrainerDialogs::Cursor::Default);
        return false;
    }
    if (start) {
        m_platform.SetFinishedCallback([this] { OnZeroMeasured(); });
        if (!m_platform.StartMeasurement(kMeasurementMs)) {
            m_platform.SetFinishedCallback({});
            m_dialogs.SetCursor(TrainerDialogs::Cursor::Default);
            return false;
        }
    }
    m_dialogs.SetCursor(TrainerDialogs::Cursor::Restore);
    return true;
}

bool ZeroMeasurement::ConfigurePlatform() { return m_platform.ConfigureSampling(); }

void ZeroMeasurement::OnZeroMeasured()
{
    // Cleared first so a later StopMeasurement, from the time-out or the destructor, cannot run
    // this handler a second time.
    m_platform.SetFinishedCallback({});
    if (!m_measuring || m_closed)
        return; // a late end after the time-out
    EndMeasurement();
    m_dialogs.SetCursor(TrainerDialogs::Cursor::Default);

    const int sensors = std::clamp(m_platform.SensorCount(), 0, kMaxSensors);
    std::vector<std::vector<std::uint16_t>> rings;
    for (int s = 0; s < sensors; ++s)
        rings.push_back(m_platform.Samples(s));
    const auto offsets = ZeroOffsets(rings, m_platform.WriteIndex());
    if (!offsets) {
        // One sample or none: nothing to average, the old offsets stay.
        Fail(Text(kWindowName, "_No_Samples"));
        return;
    }

    bool placed = true;
    for (int s = 0; s < sensors; ++s) {
        m_platform.SetSensorZero(s, (*offsets)[std::size_t(s)]);
        const SensorCalibration sensor = m_platform.Sensor(s);
        if (sensor.PosX == 0 && sensor.PosY == 0)
            placed = false;
    }
    // A sensor at (0, 0) means a block without positions: the offsets stay in the program's copy only.
    if (placed && !m_platform.WriteParameters() && !m_platform.WriteParameters()) {
        port::showPlainMessage(Text(kWindowName, "_Write_Failed") + QStringLiteral("\r\n") +
                                   PlatformBringUp::LinkFailureText(m_platform.GetLastStatus(),
                                                                    m_platform.GetLastReplyText()),
                               m_messages);
        CloseWith(kResultFailed);
        return;
    }
    CloseWith(kResultTaken);
}

void ZeroMeasurement::ZeroTimerTimer()
{
    // m_elapsed stops at 6000, reached after 60 ticks; the progress bar fills after 25 ticks, at
    // 2500.
    if (m_elapsed < kTimeOutMs)
        m_elapsed += kTickMs;
    if (m_progress < kProgressMax) {
        m_progress += kTickMs;
        m_view.SetProgress(m_progress);
    }
    if (m_elapsed < kTimeOutMs)
        return;

    // No end of the measurement: it will not write anything any more, and OK closes the window.
    const QString status = PlatformBringUp::LinkFailureText(m_platform.GetLastStatus(), m_platform.GetLastReplyText());
    m_platform.SetFinishedCallback({});
    m_platform.StopMeasurement();
    EndMeasurement();
    m_failed = true;
    m_dialogs.SetCursor(TrainerDialogs::Cursor::Default);
    port::showPlainMessage(QStringLiteral("No response from zero measument!\r\n") + status, m_messages);
}

void ZeroMeasurement::EndMeasurement()
{
    m_timer->stop();
    m_measuring = false;
    m_view.SetOkEnabled(true);
}

void ZeroMeasurement::Fail(const QString& label)
{
    m_view.ShowLabel(label);
    m_view.HideProgress();
    m_failed = true;
}

void ZeroMeasurement::CloseWith(int result)
{
    m_closed = true;
    m_view.Close(result);
}

std::optional<std::vector<std::uint16_t>> ZeroMeasurement::ZeroOffsets(
    const std::vector<std::vector<std::uint16_t>>& rings, std::int32_t writeIndex)
{
    // Write index 0 or -1 leaves nothing to average, because the sample at the write index is
    // never counted.
    if (writeIndex < 1)
        return std::nullopt;
    const auto count = static_cast<std::size_t>(writeIndex);
    std::vector<std::uint16_t> offsets;
    for (const auto& ring : rings) {
        if (ring.size() < count)
            return std::nullopt;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += ring[i];
        // Integer mean with the remainder dropped: a write index of 3 and samples 100, 101 and 103
        // sum to 304, giving 101. The 64-bit sum cannot overflow for any ring size a vector can
        // hold.
        offsets.push_back(static_cast<std::uint16_t>(sum / count));
    }
    return offsets;
}

QString ZeroMeasurement::NotConnectedText(const std::vector<std::uint8_t>& statuses)
{
    QString numbers;
    for (std::size_t s = 0; s < statuses.size(); ++s)
        if ((statuses[s] & kNotConnectedBits) == kNotConnectedBits)
            numbers += QString::number(s + 1);
    if (numbers.isEmpty())
        return {};
    return QStringLiteral("Sensors: ") + numbers + QStringLiteral("\nnot connected");
}
