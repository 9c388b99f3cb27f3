#pragma once
// The host side of the board link: opens and sets up the USB bridge, sends one command frame at a time
// and checks the board's answer, runs measurements with the reader thread and hands their end to the
// main thread. Commands run on the main thread; every command first closes the reader's gate and waits
// until the reader has left the driver, so the two never read the driver at once.
#include "platform/BoardProtocol.h"
#include "platform/MainThreadHandoff.h"
#include "platform/QDConnectionData.h"
#include "platform/QDConnectionThread.h"
#include "port/Clock.h"
#include "port/FtDriver.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QDConnectionCtrl {
public:
    QDConnectionCtrl(port::FtDriver& driver, port::Clock& clock, MainThreadHandoff& handoff);
    ~QDConnectionCtrl();
    QDConnectionCtrl(const QDConnectionCtrl&) = delete;
    QDConnectionCtrl& operator=(const QDConnectionCtrl&) = delete;

    // Bridge set-up.
    bool Connect();
    bool OpenDevice(std::uint32_t index, _TFtDevice& device);
    bool ConfigurePort(port::FtHandle handle, _TFtDevice& device);
    bool CyclePort();
    bool ReadEeprom();

    // Commands (false on failure, the reason in GetLastStatus).
    bool SendConfig(std::uint16_t& rate, std::uint8_t mask, std::uint8_t divider, std::uint8_t mode);
    bool StartStreaming();
    bool StopStreaming();
    bool ReadChannelStatus();
    std::optional<ChannelStatus> GetChannelStatus(std::int32_t channel); // empty for channels outside 0..3
    bool WriteBlock(std::uint8_t address, std::uint8_t count, const std::uint8_t* data);
    bool ReadBlock(std::uint8_t address, std::uint8_t count, std::uint8_t* destination);
    bool Zero();
    bool ReadDeviceInfo();
    std::int32_t WaitReply(std::uint32_t expected, std::uint32_t timeoutMs);
    std::int32_t GetLastStatus() const { return status_.load(); }
    // Whether the last command on this connection failed on an answer mixed with data frames: the board
    // still streams a measurement the host no longer reads (its bridge was unplugged and plugged back).
    bool AnswerMixedWithDataFrames() const { return answerMixed_; }
    std::string GetLastReplyText() const;
    static std::string FormatChar(char c) { return std::string(1, c); }
    // The link status by the display rule ("RESP_TimeOut", "FT_Status error: 4").
    std::string GetLastStatusText() const { return board::statusText(GetLastStatus()); }

    // Measurements.
    // Refused with RESP_DurationTooLong when the duration's ring would not fit in memory.
    bool StartMeasurement(std::uint32_t durationMs);
    // False (rings unchanged) when memory for them cannot be had.
    bool ResizeBuffers(std::uint32_t samples);
    // Ring size for a measurement: 50000 when open-ended, else room for every sample up to the end of the
    // frame that reaches the duration.
    static std::uint64_t RingSamples(std::uint32_t durationMs, std::uint32_t rate, std::uint32_t samplesPerFrame);
    bool GetLastMeasurement(std::uint32_t& elapsedMs, std::uint16_t values[4]);
    void StopMeasurement();
    bool SetFrameCallback(FrameCallback callback);
    bool SetFirstFrameCallback(NotifyCallback callback);
    bool SetFinishedCallback(FrameCallback callback);

    // Parameter memory (125 bytes in 16 blocks). WriteParameters refuses (false, nothing sent, status
    // RESP_ParametersIncomplete) unless the last ReadParameters since the last Connect or CyclePort read the
    // whole memory: a partly read block, or another board's, must never overwrite the board's calibration.
    static constexpr int kParameterBytes = 125;
    bool ReadParameters(std::uint8_t* destination);
    bool WriteParameters(const std::uint8_t* source);
    bool ParametersComplete() const { return parametersComplete_; }

    QDConnectionData& Data() { return data_; }
    bool HasReader() const { return thread_ != nullptr; }
    QDConnectionThread* Reader() { return thread_.get(); }

private:
    bool CloseGate();                 // closes the gate and waits until the reader has parked
    bool Prepare(std::uint32_t purgeMask);
    bool WriteFrame(const board::Bytes& frame);
    void SetStatus(std::int32_t status) { status_ = status; }
    void StopReader();
    void JoinRetired(bool all);
    port::FtHandle Handle();

    port::FtDriver& driver_;
    port::Clock& clock_;
    MainThreadHandoff& handoff_;
    std::atomic<std::int32_t> status_{0};
    mutable std::mutex textMutex_;
    std::string replyText_;
    QDConnectionData data_;
    std::unique_ptr<QDConnectionThread> thread_;
    std::vector<std::unique_ptr<QDConnectionThread>> retired_; // told to end, joined once they have
    std::mutex callbackMutex_;
    FrameCallback finished_;
    std::shared_ptr<port::Event> receiveEvent_;
    bool parametersComplete_ = false;
    bool answerMixed_ = false; // main thread only
};
