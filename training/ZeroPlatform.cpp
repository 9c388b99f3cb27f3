/*
 * Adapts ZeroPlatform to a CQelPlatform. The parameter block, the zeroing and channel-status
 * commands, the sample data and the parameter write go to the platform or its connection directly,
 * while sampling, the timed measurement, the callbacks and the last status go through the
 * PlatformTrainerLink shared with the game screens.
 */
#include "training/ZeroPlatform.h"

#include "platform/CQelPlatform.h"

#include <mutex>

// m_platform is declared before m_trainer, so the trainer link is built on the already resolved
// platform, including the process-wide one when null is passed.
PlatformZeroLink::PlatformZeroLink(CQelPlatform* platform)
    : m_platform(platform ? platform : CQelPlatform::GetInstance()), m_trainer(m_platform)
{
}

int PlatformZeroLink::SensorCount() const { return m_trainer.SensorCount(); }

SensorCalibration PlatformZeroLink::Sensor(int index) const { return m_trainer.Sensor(index); }

void PlatformZeroLink::SetSensorZero(int index, std::uint16_t zero)
{
    // Only indices 0 to 3 change anything; the sensor's other parameters are copied back
    // unchanged, and the board keeps its old value until WriteParameters.
    if (index < 0 || index > 3)
        return;
    PlatformParams* params = m_platform->GetParams();
    SensorParams sensor = params->Sensor(index);
    sensor.Zero = zero;
    params->SetSensor(index, sensor);
}

bool PlatformZeroLink::BringUp(bool configure, bool zero)
{
    // The leading :: names the global BringUp rather than this member function of the same name.
    return m_platform->Start(::BringUp::ZeroMeasurement(configure, zero, nullptr));
}

bool PlatformZeroLink::ConfigureSampling() { return m_trainer.ConfigureSampling(); }

bool PlatformZeroLink::Zero() { return m_platform->GetConnection()->Zero(); }

bool PlatformZeroLink::ReadChannelStatus() { return m_platform->GetConnection()->ReadChannelStatus(); }

std::uint8_t PlatformZeroLink::ChannelStatusBits(int channel)
{
    const auto status = m_platform->GetConnection()->GetChannelStatus(channel);
    // A channel without a status record answers 0, which has none of the not-connected bits, so it
    // counts as connected.
    return status ? status->status : 0;
}

bool PlatformZeroLink::StartMeasurement(std::uint32_t durationMs) { return m_trainer.StartMeasurement(durationMs); }

void PlatformZeroLink::StopMeasurement() { m_trainer.StopMeasurement(); }

std::int32_t PlatformZeroLink::WriteIndex() { return m_platform->GetConnection()->Data().WriteIndex(); }

std::vector<std::uint16_t> PlatformZeroLink::Samples(int channel)
{
    // An out-of-range channel answers an empty ring, which ZeroOffsets treats as too short and
    // rejects.
    if (channel < 0 || channel >= QDConnectionData::kChannels)
        return {};
    QDConnectionData& data = m_platform->GetConnection()->Data();
    // The connection data serves as its own lock, so the ring cannot change while it is copied
    // out.
    std::lock_guard<Mutex> lock(data);
    return data.rings[static_cast<std::size_t>(channel)];
}

bool PlatformZeroLink::ClearFrameCallback() { return m_trainer.ClearFrameCallback(); }

bool PlatformZeroLink::SetFirstFrameCallback(std::function<void()> callback)
{
    return m_trainer.SetFirstFrameCallback(std::move(callback));
}

bool PlatformZeroLink::SetFinishedCallback(std::function<void()> callback)
{
    return m_trainer.SetFinishedCallback(std::move(callback));
}

bool PlatformZeroLink::WriteParameters() { return m_platform->WriteParams(); }

int PlatformZeroLink::GetLastStatus() const { return m_trainer.GetLastStatus(); }

QString PlatformZeroLink::GetLastReplyText() const { return m_trainer.GetLastReplyText(); }
