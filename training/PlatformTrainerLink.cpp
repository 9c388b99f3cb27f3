/*
 * Forwards the trainer platform interface to a CQelPlatform. Parameter reads go to its parameter
 * block, and measurement and callback calls go to its connection. The platform pointer is fixed at
 * construction, falling back to the process-wide instance, and every method goes through it.
 */
#include "training/PlatformTrainerLink.h"

#include "platform/CQelPlatform.h"

namespace {

// Adapts a no-argument callback to the connection's frame callback type and ignores the connection
// data. An empty callback becomes null, so the connection gets no callback at all.
FrameCallback finishedCallback(std::function<void()> callback)
{
    if (!callback)
        return nullptr;
    return [cb = std::move(callback)](QDConnectionData*) { cb(); };
}

} // namespace

PlatformTrainerLink::PlatformTrainerLink(CQelPlatform* platform)
    : m_platform(platform ? platform : CQelPlatform::GetInstance())
{
}

int PlatformTrainerLink::SensorCount() const
{
    return m_platform->GetParams()->SensorCount();
}

SensorCalibration PlatformTrainerLink::Sensor(int index) const
{
    // Only indices 0 to 3 are read; any other index gives a default-constructed calibration.
    if (index < 0 || index > 3)
        return {};
    const SensorParams s = m_platform->GetParams()->Sensor(index);
    return {s.PosX, s.PosY, s.Gain, s.Zero};
}

bool PlatformTrainerLink::BringUp(bool configure, bool zero, std::function<bool()> start,
                                  std::function<void()> finished)
{
    // The screen's finished callback is adapted the same way as in SetFinishedCallback before it
    // enters the bring-up sequence.
    return m_platform->Start(::BringUp::Screen(configure, zero, std::move(start), finishedCallback(std::move(finished))));
}

bool PlatformTrainerLink::ConfigureSampling() { return m_platform->ConfigureSampling(); }

bool PlatformTrainerLink::StartMeasurement(std::uint32_t durationMs)
{
    return m_platform->GetConnection()->StartMeasurement(durationMs);
}

void PlatformTrainerLink::StopMeasurement() { m_platform->GetConnection()->StopMeasurement(); }

bool PlatformTrainerLink::GetLastMeasurement(std::uint32_t& elapsedMs, RawSampleSet& values)
{
    // The raw samples are written into the sample set's own storage through data().
    return m_platform->GetConnection()->GetLastMeasurement(elapsedMs, values.data());
}

bool PlatformTrainerLink::ClearFrameCallback() { return m_platform->GetConnection()->SetFrameCallback(nullptr); }

bool PlatformTrainerLink::SetFirstFrameCallback(std::function<void()> callback)
{
    return m_platform->GetConnection()->SetFirstFrameCallback(callback ? NotifyCallback(std::move(callback)) : nullptr);
}

bool PlatformTrainerLink::SetFinishedCallback(std::function<void()> callback)
{
    return m_platform->GetConnection()->SetFinishedCallback(finishedCallback(std::move(callback)));
}

int PlatformTrainerLink::GetLastStatus() const { return m_platform->GetConnection()->GetLastStatus(); }

QString PlatformTrainerLink::GetLastReplyText() const
{
    return QString::fromLatin1(m_platform->GetConnection()->GetLastReplyText().c_str());
}
