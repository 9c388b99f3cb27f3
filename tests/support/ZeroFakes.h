#pragma once
// Fakes around the zero measurement: a scripted platform (parameter block, command results, the rings of
// the last measurement, the board's parameter memory as far as the writes reached it) and a recording
// window.
#include "tests/support/TrainerFakes.h"
#include "port/MessageBox.h"
#include "port/Timer.h"
#include "training/ZeroMeasurement.h"
#include "training/ZeroPlatform.h"

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

class FakeZeroPlatform : public ZeroPlatform {
public:
    explicit FakeZeroPlatform(CallLog* log = nullptr) : m_log(log) {}

    // Parameter block (the program's copy) and what the board's memory holds of its zero offsets.
    int sensorCount = 4;
    SensorLayout sensors{{{200, 150, 0.5f, 1000}, {-200, 150, 0.5f, 1000}, {-200, -150, 0.5f, 1000}, {200, -150, 0.5f, 1000}}};
    std::array<std::uint16_t, 4> boardZeros{1000, 1000, 1000, 1000};

    // Results of the commands; writeResults answers the writes in turn (then true).
    bool bringUpOk = true, configOk = true, zeroOk = true, startOk = true, channelStatusOk = true;
    std::deque<bool> writeResults;
    int configFailures = 0; // the first configurations that fail (a link that recovers after a bring-up)
    std::array<std::uint8_t, 4> channelStatus{};
    int lastStatus = 1;
    QString lastReply = QStringLiteral("7F 0A ");

    // The measurement: what the reader stored when it ends.
    std::int32_t writeIndex = -1;
    std::array<std::vector<std::uint16_t>, 4> rings;

    // State.
    std::function<void()> finished;
    int writes = 0, stops = 0;
    bool frameCallbackCleared = false, firstFrameCallbackCleared = false;
    struct BringUpCall {
        bool configure, zero;
    };
    std::vector<BringUpCall> bringUps;

    // Fills every ring with `count` samples made by value(sensor, index) and sets the write index to the
    // last one (the sample that ends the measurement).
    void Measured(int count, const std::function<std::uint16_t(int sensor, int index)>& value)
    {
        for (int s = 0; s < 4; ++s) {
            rings[std::size_t(s)].assign(140, 0);
            for (int i = 0; i < count; ++i)
                rings[std::size_t(s)][std::size_t(i)] = value(s, i);
        }
        writeIndex = count - 1;
    }
    // The reader reaching the measurement's end: the stream stops and the finished callback runs.
    void ReachEnd()
    {
        note("End", true);
        if (finished) {
            auto callback = finished;
            callback();
        }
    }

    int SensorCount() const override { return sensorCount; }
    SensorCalibration Sensor(int index) const override { return index >= 0 && index < 4 ? sensors[std::size_t(index)] : SensorCalibration{}; }
    void SetSensorZero(int index, std::uint16_t zero) override { sensors[std::size_t(index)].Zero = zero; }
    bool BringUp(bool configure, bool zero) override
    {
        bringUps.push_back({configure, zero});
        if (!note("BringUp", bringUpOk))
            return false;
        finished = nullptr;
        if (configure && !ConfigureSampling())
            return false;
        return !zero || Zero();
    }
    bool ConfigureSampling() override
    {
        bool ok = configOk && (sensorCount == 3 || sensorCount == 4);
        if (configFailures > 0) {
            --configFailures;
            ok = false;
        }
        return note("ConfigureSampling", ok);
    }
    bool Zero() override { return note("Zero", zeroOk); }
    bool ReadChannelStatus() override { return note("ReadChannelStatus", channelStatusOk); }
    std::uint8_t ChannelStatusBits(int channel) override { return channelStatus[std::size_t(channel)]; }
    bool StartMeasurement(std::uint32_t ms) override
    {
        durationMs = ms;
        return note("StartMeasurement", startOk);
    }
    void StopMeasurement() override
    {
        note("StopMeasurement", true);
        ++stops;
        ReachEnd();
    }
    std::int32_t WriteIndex() override { return writeIndex; }
    std::vector<std::uint16_t> Samples(int channel) override { return rings[std::size_t(channel)]; }
    bool ClearFrameCallback() override { return frameCallbackCleared = true; }
    bool SetFirstFrameCallback(std::function<void()> callback) override { return firstFrameCallbackCleared = !callback; }
    bool SetFinishedCallback(std::function<void()> callback) override
    {
        finished = std::move(callback);
        return true;
    }
    bool WriteParameters() override
    {
        ++writes;
        bool ok = true;
        if (!writeResults.empty()) {
            ok = writeResults.front();
            writeResults.pop_front();
        }
        if (ok)
            for (int s = 0; s < 4; ++s)
                boardZeros[std::size_t(s)] = sensors[std::size_t(s)].Zero;
        return note("WriteParameters", ok);
    }
    int GetLastStatus() const override { return lastStatus; }
    QString GetLastReplyText() const override { return lastReply; }

    std::uint32_t durationMs = 0;

private:
    bool note(const char* what, bool ok)
    {
        if (m_log)
            m_log->push_back(std::string("platform.") + what + (ok ? "" : ":fail"));
        return ok;
    }
    CallLog* m_log;
};

// The measurement's wiring in a test: the platform, dialogs, timers and message sink given.
inline ZeroMeasurementEnvironment ZeroEnvironment(ZeroPlatform& platform, TrainerDialogs& dialogs,
                                                  port::TimerFactory& timers, port::MessageSink& messages)
{
    ZeroMeasurementEnvironment env;
    env.platform = &platform;
    env.dialogs = &dialogs;
    env.timers = &timers;
    env.messages = &messages;
    return env;
}

class RecordingZeroView : public ZeroMeasurementView {
public:
    QString label;
    std::vector<int> progress;
    bool progressHidden = false;
    bool okEnabled = true;
    std::vector<int> closes;

    void ShowLabel(const QString& text) override { label = text; }
    void SetProgress(int position) override { progress.push_back(position); }
    void HideProgress() override { progressHidden = true; }
    void SetOkEnabled(bool enabled) override { okEnabled = enabled; }
    void Close(int result) override { closes.push_back(result); }
};

} // namespace testsupport
