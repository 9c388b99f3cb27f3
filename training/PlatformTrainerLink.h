#pragma once
// The game controllers' view of the real platform object: the parameter block and the board link of a
// CQelPlatform (the process-wide one by default).
#include "training/TrainerPlatform.h"

class CQelPlatform;

class PlatformTrainerLink final : public TrainerPlatform {
public:
    explicit PlatformTrainerLink(CQelPlatform* platform = nullptr); // null: CQelPlatform::GetInstance()

    int SensorCount() const override;
    SensorCalibration Sensor(int index) const override;
    bool BringUp(bool configure, bool zero, std::function<bool()> start, std::function<void()> finished) override;
    bool ConfigureSampling() override;
    bool StartMeasurement(std::uint32_t durationMs) override;
    void StopMeasurement() override;
    bool GetLastMeasurement(std::uint32_t& elapsedMs, RawSampleSet& values) override;
    bool ClearFrameCallback() override;
    bool SetFirstFrameCallback(std::function<void()> callback) override;
    bool SetFinishedCallback(std::function<void()> callback) override;
    int GetLastStatus() const override;
    QString GetLastReplyText() const override;

    CQelPlatform* Platform() const { return m_platform; }

private:
    CQelPlatform* m_platform;
};
