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

    // The platform's bring-up for a game screen: connect (after a failure, cycle the port and connect once
    // more), read the EEPROM and the device information, install the callbacks (no frame callback, the
    // given finished callback), pause, read the parameter block, pause, then configure the sampling, zero
    // and run start, each when asked. False at the first failing step.
    virtual bool BringUp(bool configure, bool zero, std::function<bool()> start, std::function<void()> finished) = 0;
    // Sampling at 50 a second for the parameter block's 3 or 4 sensors; any other count fails unsent.
    virtual bool ConfigureSampling() = 0;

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
// driver's status (code - 4), the host's own refusals by name.
QString LinkStatusText(int status);
