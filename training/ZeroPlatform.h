#pragma once
// What the zero measurement needs of the force platform: the sensors of the parameter block (whose zero
// offsets it sets), its own short bring-up, the zeroing and channel-status commands, a timed measurement
// with the samples it stored, and the write of the parameter memory. Unlike the game screens it drives
// the link itself. The program's implementation forwards to a CQelPlatform; tests use a scripted one.
#include "training/PlatformTrainerLink.h"
#include "training/TrainerPlatform.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CQelPlatform;

class ZeroPlatform {
public:
    virtual ~ZeroPlatform() = default;

    // Parameter block: sensor count and sensors (positions, zero offsets); SetSensorZero changes the
    // program's copy only.
    virtual int SensorCount() const = 0;
    virtual SensorCalibration Sensor(int index) const = 0;
    virtual void SetSensorZero(int index, std::uint16_t zero) = 0;

    // Connect (after a failure, cycle the port and connect once more), read the EEPROM and the device
    // information, clear the callbacks, pause 1000 ms, read the parameter memory of the board now attached,
    // then configure and zero when asked. False at the first failing step.
    virtual bool BringUp(bool configure, bool zero) = 0;
    // Sampling at 50 a second for the block's 3 or 4 sensors; any other count fails unsent.
    virtual bool ConfigureSampling() = 0;
    virtual bool Zero() = 0;
    // Reads the status records of channels 0..3; ChannelStatusBits answers the status byte of one.
    virtual bool ReadChannelStatus() = 0;
    virtual std::uint8_t ChannelStatusBits(int channel) = 0;

    // Timed measurement; StopMeasurement stops the stream and runs the finished callback when one is set.
    virtual bool StartMeasurement(std::uint32_t durationMs) = 0;
    virtual void StopMeasurement() = 0;
    // Write index of the last measurement (-1: no sample) and a copy of the sample ring of a channel.
    virtual std::int32_t WriteIndex() = 0;
    virtual std::vector<std::uint16_t> Samples(int channel) = 0;

    // Callbacks; an empty function clears one. The finished callback runs on the main thread.
    virtual bool ClearFrameCallback() = 0;
    virtual bool SetFirstFrameCallback(std::function<void()> callback) = 0;
    virtual bool SetFinishedCallback(std::function<void()> callback) = 0;

    // Writes the whole parameter block to the board's memory.
    virtual bool WriteParameters() = 0;

    // Link status code of the last command and the hex text of the last answer.
    virtual int GetLastStatus() const = 0;
    virtual QString GetLastReplyText() const = 0;
};

// The zero measurement's view of a real platform object (the process-wide one by default).
class PlatformZeroLink final : public ZeroPlatform {
public:
    explicit PlatformZeroLink(CQelPlatform* platform = nullptr); // null: CQelPlatform::GetInstance()

    int SensorCount() const override;
    SensorCalibration Sensor(int index) const override;
    void SetSensorZero(int index, std::uint16_t zero) override;
    bool BringUp(bool configure, bool zero) override;
    bool ConfigureSampling() override;
    bool Zero() override;
    bool ReadChannelStatus() override;
    std::uint8_t ChannelStatusBits(int channel) override;
    bool StartMeasurement(std::uint32_t durationMs) override;
    void StopMeasurement() override;
    std::int32_t WriteIndex() override;
    std::vector<std::uint16_t> Samples(int channel) override;
    bool ClearFrameCallback() override;
    bool SetFirstFrameCallback(std::function<void()> callback) override;
    bool SetFinishedCallback(std::function<void()> callback) override;
    bool WriteParameters() override;
    int GetLastStatus() const override;
    QString GetLastReplyText() const override;

private:
    CQelPlatform* m_platform;
    PlatformTrainerLink m_trainer; // the operations the game screens share
};
