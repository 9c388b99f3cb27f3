#include "training/PlatformTrainerLink.h"

#include "platform/CQelPlatform.h"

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
    if (index < 0 || index > 3)
        return {};
    const SensorParams s = m_platform->GetParams()->Sensor(index);
    return {s.PosX, s.PosY, s.Gain, s.Zero};
}

bool PlatformTrainerLink::Connect() { return m_platform->GetConnection()->Connect(); }
bool PlatformTrainerLink::CyclePort() { return m_platform->GetConnection()->CyclePort(); }
bool PlatformTrainerLink::ReadEeprom() { return m_platform->GetConnection()->ReadEeprom(); }
bool PlatformTrainerLink::ReadDeviceInfo() { return m_platform->GetConnection()->ReadDeviceInfo(); }

bool PlatformTrainerLink::ReadParameters()
{
    return m_platform->GetConnection()->ReadParameters(m_platform->GetParams()->Bytes());
}

bool PlatformTrainerLink::SendConfig(std::uint16_t rate, std::uint8_t channelMask, std::uint8_t divider,
                                     std::uint8_t mode)
{
    return m_platform->GetConnection()->SendConfig(rate, channelMask, divider, mode);
}

bool PlatformTrainerLink::Zero() { return m_platform->GetConnection()->Zero(); }

bool PlatformTrainerLink::StartMeasurement(std::uint32_t durationMs)
{
    return m_platform->GetConnection()->StartMeasurement(durationMs);
}

void PlatformTrainerLink::StopMeasurement() { m_platform->GetConnection()->StopMeasurement(); }

bool PlatformTrainerLink::GetLastMeasurement(std::uint32_t& elapsedMs, RawSampleSet& values)
{
    return m_platform->GetConnection()->GetLastMeasurement(elapsedMs, values.data());
}

bool PlatformTrainerLink::ClearFrameCallback() { return m_platform->GetConnection()->SetFrameCallback(nullptr); }

bool PlatformTrainerLink::SetFirstFrameCallback(std::function<void()> callback)
{
    return m_platform->GetConnection()->SetFirstFrameCallback(callback ? NotifyCallback(std::move(callback)) : nullptr);
}

bool PlatformTrainerLink::SetFinishedCallback(std::function<void()> callback)
{
    if (!callback)
        return m_platform->GetConnection()->SetFinishedCallback(nullptr);
    return m_platform->GetConnection()->SetFinishedCallback([cb = std::move(callback)](QDConnectionData*) { cb(); });
}

int PlatformTrainerLink::GetLastStatus() const { return m_platform->GetConnection()->GetLastStatus(); }

QString PlatformTrainerLink::GetLastReplyText() const
{
    return QString::fromLatin1(m_platform->GetConnection()->GetLastReplyText().c_str());
}
