#pragma once
// What a game controller needs of the force platform: the sensor layout of the parameter block and the
// link's commands, timed measurement and newest sample set. The program's implementation forwards to the
// process-wide platform object; tests use a scripted platform.
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// One sensor of the parameter block, as the centre of pressure needs it.
struct SensorCalibration {
    std::int16_t PosX = 0;   // millimetres
    std::int16_t PosY = 0;   // millimetres
    float Gain = 0.0f;       // newtons per raw count
    std::uint16_t Zero = 0;  // raw reading of the unloaded sensor
};

using SensorLayout = std::array<SensorCalibration, 4>;
using RawSampleSet = std::array<std::uint16_t, 4>;

class TrainerPlatform {
public:
    virtual ~TrainerPlatform() = default;

    // Parameter block: sensor count (byte 41; 3 or 4 on a valid platform) and the four sensors.
    virtual int SensorCount() const = 0;
    virtual SensorCalibration Sensor(int index) const = 0;

    // Link bring-up steps.
    virtual bool Connect() = 0;
    virtual bool CyclePort() = 0; // pauses 5 s before it answers
    virtual bool ReadEeprom() = 0;
    virtual bool ReadDeviceInfo() = 0;
    virtual bool ReadParameters() = 0; // into the platform's parameter block
    virtual bool SendConfig(std::uint16_t rate, std::uint8_t channelMask, std::uint8_t divider,
                            std::uint8_t mode) = 0;
    virtual bool Zero() = 0;

    // Timed measurement (0 ms: no end). StopMeasurement stops the stream and then runs the finished
    // callback when one is set.
    virtual bool StartMeasurement(std::uint32_t durationMs) = 0;
    virtual void StopMeasurement() = 0;
    // Newest sample set: elapsed measurement time and the raw values of channels 0..3. False before the
    // first sample of the current measurement.
    virtual bool GetLastMeasurement(std::uint32_t& elapsedMs, RawSampleSet& values) = 0;

    // Callbacks; an empty function clears one. The finished callback runs on the main thread.
    virtual bool ClearFrameCallback() = 0;
    virtual bool SetFirstFrameCallback(std::function<void()> callback) = 0;
    virtual bool SetFinishedCallback(std::function<void()> callback) = 0;

    // Link status code of the last command and the hex text of the last answer.
    virtual int GetLastStatus() const = 0;
    virtual QString GetLastReplyText() const = 0;
};

// The link status as screens show it: codes 0..7 by name, higher codes as "FT_Status error: " and the
// driver's status (code - 4).
QString LinkStatusText(int status);
