/*
 * Drives one board over the bridge driver. It opens and configures the port, sends frames from the
 * board namespace and waits for their fixed-length answers, runs streamed measurements, and reads
 * or writes the parameter memory in blocks of up to 8 bytes. Commands and the reader thread share
 * the receive queue. Each command first closes the read gate, aborting the reader's pending read
 * and waiting for it to park, so only the command reads its answer. A measurement opens the gate
 * after the start is acknowledged. The reader's end-of-read handler calls StopMeasurement, which
 * stops the board and hands the data to the finished callback.
 */
#include "platform/QDConnectionCtrl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

using namespace board;

namespace {
// Longest a command waits for the reader to leave a read it was told to abandon.
constexpr std::chrono::milliseconds kParkLimit{5000};
// Most samples a ring may hold (four rings of 16-bit samples: 128 MiB); a longer measurement is refused.
constexpr std::uint64_t kMaxRingSamples = std::uint64_t{1} << 24;
} // namespace

std::uint64_t QDConnectionCtrl::RingSamples(std::uint32_t durationMs, std::uint32_t rate, std::uint32_t samplesPerFrame)
{
    if (durationMs == 0)
        return 50000; // open-ended: the ring wraps
    // The reader ends the measurement at the first sample whose elapsed time reaches the duration; the frame
    // that brings it may carry up to samplesPerFrame - 1 samples more, which must not wrap the ring.
    const std::uint64_t target = (std::uint64_t{durationMs} * rate + 999) / 1000;
    const std::uint64_t needed = target + std::max<std::uint32_t>(samplesPerFrame, 1);
    // The long-standing size, whole seconds of samples and 40 more, where that is enough.
    const std::uint64_t usual = std::uint64_t{durationMs / 1000} * rate + 40;
    // Example: 2500 ms at rate 50 with 8 per frame gives target 125, needed 133 and usual 2 * 50 +
    // 40 = 140, so 140. For 900 ms at rate 1000 with 16 per frame, needed (916) beats usual (40).
    return std::max(usual, needed);
}

QDConnectionCtrl::QDConnectionCtrl(port::FtDriver& driver, port::Clock& clock, MainThreadHandoff& handoff)
    : driver_(driver), clock_(clock), handoff_(handoff)
{
    // The gate's waits use this link's clock.
    data_.readGate.UseClock(clock);
}

QDConnectionCtrl::~QDConnectionCtrl()
{
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        finished_ = nullptr; // the owners of the callbacks may already be gone
    }
    StopReader();
    // Waits for every retired reader, finished or not, since each was made on this object's data.
    JoinRetired(true);
}

port::FtHandle QDConnectionCtrl::Handle()
{
    std::lock_guard<Mutex> lock(data_);
    return data_.device.handle;
}

std::string QDConnectionCtrl::GetLastReplyText() const
{
    std::lock_guard<std::mutex> lock(textMutex_);
    return replyText_;
}

void QDConnectionCtrl::StopReader()
{
    // Retired readers that have finished are joined first, and unfinished ones stay listed.
    JoinRetired(false);
    if (!thread_)
        return;
    // The reader is told to end before either path, so even a retired one ends when its current
    // call returns.
    thread_->Terminate();
    if (thread_->InHandedOverCall()) {
        // Called from inside a call the reader handed over (a finished callback that reconnects): the
        // reader waits for this very call, so it cannot be waited for here. It ends as soon as the call
        // returns, and is joined later.
        retired_.push_back(std::move(thread_));
        return;
    }
    thread_->WaitFor();
    thread_.reset();
}

void QDConnectionCtrl::JoinRetired(bool all)
{
    for (auto it = retired_.begin(); it != retired_.end();) {
        // With all false, only threads that report Finished are joined, so this never blocks on
        // one still inside a handed-over call.
        if (all || (*it)->Finished()) {
            (*it)->WaitFor();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- bridge set-up ----

bool QDConnectionCtrl::Connect()
{
    parametersComplete_ = false; // the board on the other end may be another one now
    answerMixed_ = false;
    // The old reader is stopped before the device is reopened and its events are replaced.
    StopReader();
    if (!OpenDevice(0, data_.device))
        return false;
    // Fresh events for each connection. connectionEvent stays signalled once set (manual reset),
    // and the other two clear themselves after one wait.
    data_.connectionEvent = std::make_shared<port::Event>(port::Event::Reset::Manual);
    data_.readDoneEvent = std::make_shared<port::Event>(port::Event::Reset::Automatic);
    // The gate stays closed until StartStreaming opens it.
    data_.readGate.Close();
    receiveEvent_ = std::make_shared<port::Event>(port::Event::Reset::Automatic);
    // The bridge signals receiveEvent_ when characters arrive, and WaitReply waits on it. A
    // failure here returns before any reader exists.
    if (driver_.SetEventNotification(Handle(), port::FT_EVENT_RXCHAR, receiveEvent_) != port::FT_OK)
        return false;
    thread_ = std::make_unique<QDConnectionThread>(data_, driver_, handoff_);
    thread_->SetFrameHandler(nullptr);
    // End of a read leads to StopMeasurement, which stops the board and calls the finished
    // callback.
    thread_->SetReadDoneHandler([this] { StopMeasurement(); });
    thread_->SetFirstFrameHandler(nullptr);
    std::lock_guard<std::mutex> lock(callbackMutex_);
    // Any earlier finished callback is dropped. A bring-up installs its own afterwards.
    finished_ = nullptr;
    return true;
}

bool QDConnectionCtrl::OpenDevice(std::uint32_t index, _TFtDevice& device)
{
    // Zeroing the handle under the data lock keeps Handle() from handing out the closed handle.
    if (device.handle) {
        driver_.Close(device.handle);
        std::lock_guard<Mutex> lock(data_);
        device.handle = 0;
    }
    port::FtHandle handle = 0;
    if (driver_.Open(static_cast<int>(index), &handle) != port::FT_OK)
        return false;
    // ConfigurePort turns these settings into driver calls. dataBitsCode 1 gives 8-bit words (1 +
    // 7), stopBitsCode 0 gives one stop bit, and flowControl 0 gives no flow control.
    device.baudIndex = 13;
    device.dataBitsCode = 1;
    device.stopBitsCode = 0;
    device.parity = 0;
    device.flowControl = 0;
    device.xonChar = 0x11;
    device.xoffChar = 0x13;
    device.eventChar = 0;
    device.errorChar = 0;
    device.eventCharEnabled = 0;
    device.errorCharEnabled = 0;
    device.rtsOn = 1;
    device.dtrOn = 1;
    device.cts = 0;
    device.dsr = 0;
    device.readTimeout = 3000;
    device.writeTimeout = 300;
    device.eventMask = 0;
    // On failure the port is reset and configured once more. The handle is closed when both tries
    // fail.
    if (!ConfigurePort(handle, device)) {
        driver_.ResetPort(handle);
        if (!ConfigurePort(handle, device)) {
            driver_.Close(handle);
            return false;
        }
    }
    std::uint32_t modem = 0;
    if (driver_.GetModemStatus(handle, &modem) != port::FT_OK) {
        driver_.Close(handle);
        return false;
    }
    device.cts = (modem & port::FT_MODEM_CTS) != 0;
    device.dsr = (modem & port::FT_MODEM_DSR) != 0;
    // The handle is published only after the port is fully set up.
    std::lock_guard<Mutex> lock(data_);
    device.handle = handle;
    return true;
}

bool QDConnectionCtrl::ConfigurePort(port::FtHandle handle, _TFtDevice& device)
{
    using namespace port;
    if (driver_.ResetDevice(handle) != FT_OK)
        return false;
    if (driver_.SetBaudRate(handle, baudRateOf(device.baudIndex)) != FT_OK)
        return false;
    const auto wordLength = static_cast<std::uint8_t>(device.dataBitsCode + 7);
    const std::uint8_t stopBits = device.stopBitsCode == 1 ? FT_STOP_BITS_2 : FT_STOP_BITS_1;
    if (driver_.SetDataCharacteristics(handle, wordLength, stopBits, static_cast<std::uint8_t>(device.parity)) != FT_OK)
        return false;
    std::uint16_t flow = FT_FLOW_NONE;
    std::uint8_t xon = 0, xoff = 0;
    switch (device.flowControl) {
    case 1: flow = FT_FLOW_RTS_CTS; break;
    case 2: flow = FT_FLOW_DTR_DSR; break;
    case 3: flow = FT_FLOW_XON_XOFF; xon = device.xonChar; xoff = device.xoffChar; break;
    default: break;
    }
    if (driver_.SetFlowControl(handle, flow, xon, xoff) != FT_OK)
        return false;
    if (driver_.SetChars(handle, device.eventChar, device.eventCharEnabled ? 1 : 0, device.errorChar,
                         device.errorCharEnabled ? 1 : 0) != FT_OK)
        return false;
    // The results of notification, DTR, RTS, time-outs and purge are not checked, so only the
    // earlier calls can fail the configuration.
    driver_.SetEventNotification(handle, device.eventMask, nullptr);
    if (device.dtrOn)
        driver_.SetDtr(handle);
    else
        driver_.ClrDtr(handle);
    if (device.rtsOn)
        driver_.SetRts(handle);
    else
        driver_.ClrRts(handle);
    driver_.SetTimeouts(handle, device.readTimeout, device.writeTimeout);
    driver_.Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
    return true;
}

bool QDConnectionCtrl::CyclePort()
{
    // After a cycle the board may be another one, so an earlier parameter read no longer permits a
    // write.
    parametersComplete_ = false;
    if (driver_.CyclePort(Handle()) != port::FT_OK)
        return false;
    // The port gets 5 s to come back before the caller connects again.
    clock_.sleepMs(5000);
    return true;
}

bool QDConnectionCtrl::ReadEeprom()
{
    port::FtProgramData pd;
    pd.Signature1 = 0;
    pd.Signature2 = 0xFFFFFFFF;
    pd.Version = 0;
    _TFtDevice& d = data_.device;
    // The driver writes the strings into the device record's own buffers, bounded by their sizes.
    pd.Manufacturer = d.manufacturer;
    pd.ManufacturerSize = sizeof d.manufacturer;
    pd.ManufacturerId = d.manufacturerId;
    pd.ManufacturerIdSize = sizeof d.manufacturerId;
    pd.Description = d.description;
    pd.DescriptionSize = sizeof d.description;
    pd.SerialNumber = d.serialNumber;
    pd.SerialNumberSize = sizeof d.serialNumber;
    return driver_.EE_Read(Handle(), &pd) == port::FT_OK;
}

// ---- commands ----

bool QDConnectionCtrl::CloseGate()
{
    // Closing the gate keeps the reader from starting another read, and any earlier end-of-read
    // signal is cleared.
    data_.readGate.Close();
    if (data_.readDoneEvent)
        data_.readDoneEvent->reset();
    if (!thread_)
        return true;
    const port::FtHandle handle = Handle();
    // Read abort pulls the reader out of a blocking read. It is lifted again whatever the wait
    // gave. False means the reader did not park within 5 s.
    driver_.SetReadAbort(handle, true);
    const bool parked = data_.readGate.WaitIdle(kParkLimit);
    driver_.SetReadAbort(handle, false);
    return parked;
}

bool QDConnectionCtrl::Prepare(std::uint32_t purgeMask)
{
    // Cleared here, so a failure before the answer cannot report a stale mix.
    answerMixed_ = false;
    if (!CloseGate()) {
        SetStatus(RESP_WaitFailed);
        return false;
    }
    // Mask 0 skips the purge. Block reads, block writes and the device query use it.
    if (purgeMask)
        driver_.Purge(Handle(), purgeMask);
    return true;
}

bool QDConnectionCtrl::WriteFrame(const Bytes& frame)
{
    std::uint32_t written = 0;
    const port::FtStatus s = driver_.Write(Handle(), frame.data(), static_cast<std::uint32_t>(frame.size()), &written);
    // A short write fails just like a driver error.
    if (s != port::FT_OK || written < frame.size()) {
        SetStatus(RESP_WriteFail);
        return false;
    }
    return true;
}

std::int32_t QDConnectionCtrl::WaitReply(std::uint32_t expected, std::uint32_t timeoutMs)
{
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        replyText_.clear();
    }
    answerMixed_ = false;
    auto finish = [this](std::int32_t status) {
        SetStatus(status);
        return status;
    };
    if (!receiveEvent_)
        return finish(RESP_WaitFailed);
    // The event only says that bytes arrived. The counting loop below waits until the full answer
    // is queued.
    switch (receiveEvent_->wait(timeoutMs, clock_)) {
    case port::WaitResult::Signaled: break;
    case port::WaitResult::TimedOut: return finish(RESP_TimeOut);
    case port::WaitResult::Failed: return finish(RESP_WaitFailed);
    case port::WaitResult::Abandoned: return finish(RESP_WaitAbandoned);
    }
    const port::FtHandle handle = Handle();
    std::uint32_t queued = 0, tx = 0, events = 0;
    for (std::uint32_t polls = 0;;) {
        const port::FtStatus s = driver_.GetStatus(handle, &queued, &tx, &events);
        if (s != port::FT_OK)
            return finish(static_cast<std::int32_t>(s) + kDriverStatusBase);
        if (queued >= expected)
            break;
        // One poll per millisecond, so the count limit stands in for a second time-out: up to 2000
        // polls for a 2000 ms wait.
        if (++polls >= timeoutMs)
            return finish(RESP_CounterTimeOut);
        clock_.sleepMs(1);
    }
    std::uint32_t got = 0;
    // Everything queued is read, up to the buffer size. Extra bytes make the length differ from
    // expected, and judgeAnswer then reports a bad frame.
    const std::uint32_t want = std::min<std::uint32_t>(queued, QDConnectionData::kReceiveBufferSize);
    if (driver_.Read(handle, data_.receiveBuffer.data(), want, &got) != port::FT_OK)
        return finish(RESP_FatalError);
    const std::int32_t status = judgeAnswer(data_.receiveBuffer.data(), got, expected);
    // Only a bad frame that holds 7F followed by the data-frame type sets the flag.
    answerMixed_ = status == RESP_BadFrame && holdsDataFrame(data_.receiveBuffer.data(), got);
    {
        std::lock_guard<std::mutex> lock(textMutex_);
        replyText_ = hexText(data_.receiveBuffer.data(), got);
    }
    return finish(status);
}

bool QDConnectionCtrl::SendConfig(std::uint16_t& rate, std::uint8_t mask, std::uint8_t divider, std::uint8_t mode)
{
    if (!Prepare(port::FT_PURGE_RX) || !WriteFrame(configFrame(rate, mask, divider, mode)))
        return false;
    {
        std::lock_guard<Mutex> lock(data_);
        int n = 0;
        // Active channels are packed in ascending order: mask 0b1010 gives channels 1 and 3, two
        // per sample.
        for (std::uint32_t ch = 0; ch < 4; ++ch)
            if (mask & (1u << ch))
                data_.activeChannels[n++] = ch;
        data_.channelsPerSample = static_cast<std::uint8_t>(n);
        // The divider's low nibble divides the rate as integers: 50 stays 50 with divider 0 and
        // becomes 25 with divider 1. These values are stored even if the answer then fails.
        data_.sampleRate = rate / ((divider & 0x0F) + 1u);
    }
    if (WaitReply(kConfigAnswer, kAnswerTimeoutMs) != RESP_ReadOK)
        return false;
    std::lock_guard<Mutex> lock(data_);
    // Samples per frame come from the low six bits of the answer's byte 2.
    data_.samplesPerFrame = samplesPerFrame(data_.receiveBuffer.data());
    return true;
}

bool QDConnectionCtrl::StartStreaming()
{
    if (!Prepare(port::FT_PURGE_RX))
        return false;
    {
        // A new measurement: an end the reader handed over for an earlier one no longer applies.
        std::lock_guard<Mutex> lock(data_);
        ++data_.measurement;
        data_.dataReady = 0;
    }
    // Any earlier error is cleared before the start command.
    SetStatus(RESP_ReadOK);
    if (!WriteFrame(startFrame()) || WaitReply(kAckAnswer, kAnswerTimeoutMs) != RESP_ReadOK)
        return false;
    {
        std::lock_guard<Mutex> lock(data_);
        data_.writeIndex = -1;
        // Example: 8 samples per frame on 3 channels gives 2 * 8 * 3 + 5 = 53 bytes per data
        // frame.
        data_.frameLength = dataFrameLength(data_.samplesPerFrame, data_.channelsPerSample);
    }
    // The gate opens last, once the ring position and frame length are set.
    data_.readGate.Open();
    return true;
}

bool QDConnectionCtrl::StopStreaming()
{
    if (!CloseGate()) {
        SetStatus(RESP_WaitFailed);
        return false;
    }
    const port::FtHandle handle = Handle();
    // Both queues are purged before the stop, so old stream data does not sit ahead of the reply.
    driver_.Purge(handle, port::FT_PURGE_RX | port::FT_PURGE_TX);
    if (!WriteFrame(stopFrame()))
        return false;
    // Any byte that arrives within 1 s counts as a response. Without one the stop fails.
    if (!receiveEvent_ || receiveEvent_->wait(kStopTimeoutMs, clock_) != port::WaitResult::Signaled)
        return false;
    // Waits up to 50 ms, on the connection event where one exists, for more bytes to arrive.
    if (data_.connectionEvent)
        data_.connectionEvent->wait(50, clock_);
    else
        clock_.sleepMs(50);
    // Drains the queue until it is empty or a read finds exactly the 3-byte acknowledgement length
    // queued, then purges what remains.
    for (;;) {
        std::uint32_t queued = 0, tx = 0, events = 0;
        if (driver_.GetStatus(handle, &queued, &tx, &events) != port::FT_OK)
            return false;
        if (queued == 0)
            break;
        std::uint32_t got = 0;
        const std::uint32_t want = std::min<std::uint32_t>(queued, QDConnectionData::kReceiveBufferSize);
        if (driver_.Read(handle, data_.receiveBuffer.data(), want, &got) != port::FT_OK)
            return false;
        if (queued == kAckAnswer)
            break;
    }
    driver_.Purge(handle, port::FT_PURGE_RX);
    return true;
}

bool QDConnectionCtrl::ReadChannelStatus()
{
    if (!Prepare(port::FT_PURGE_RX))
        return false;
    // One command per channel after a single purge. A failure leaves the earlier channels' records
    // updated and the later ones as they were.
    for (std::uint8_t ch = 0; ch < 4; ++ch) {
        if (!WriteFrame(channelStatusFrame(ch)) || WaitReply(kChannelStatusAnswer, kAnswerTimeoutMs) != RESP_ReadOK)
            return false;
        const ChannelStatus record = decodeChannelStatus(data_.receiveBuffer.data());
        std::lock_guard<Mutex> lock(data_);
        data_.channelStatus[ch] = record;
    }
    return true;
}

std::optional<ChannelStatus> QDConnectionCtrl::GetChannelStatus(std::int32_t channel)
{
    if (channel < 0 || channel > 3)
        return std::nullopt;
    return data_.Channel(channel);
}

bool QDConnectionCtrl::WriteBlock(std::uint8_t address, std::uint8_t count, const std::uint8_t* data)
{
    const Bytes frame = writeBlockFrame(address, count, data);
    // An empty frame means a count outside 1..8 or null data, and it is refused before anything is
    // sent.
    if (frame.empty())
        return false;
    return Prepare(0) && WriteFrame(frame) && WaitReply(kAckAnswer, kAnswerTimeoutMs) == RESP_ReadOK;
}

bool QDConnectionCtrl::ReadBlock(std::uint8_t address, std::uint8_t count, std::uint8_t* destination)
{
    const Bytes frame = readBlockFrame(address, count);
    if (frame.empty() || !destination)
        return false;
    if (!Prepare(0) || !WriteFrame(frame) || WaitReply(readBlockAnswer(count), kAnswerTimeoutMs) != RESP_ReadOK)
        return false;
    // Of the count + 4 answer bytes, the data starts at byte 2.
    std::memcpy(destination, data_.receiveBuffer.data() + 2, count);
    return true;
}

bool QDConnectionCtrl::Zero()
{
    // Zeroing waits up to 4 s for its acknowledgement instead of 2 s.
    return Prepare(port::FT_PURGE_RX) && WriteFrame(zeroFrame()) && WaitReply(kAckAnswer, kZeroTimeoutMs) == RESP_ReadOK;
}

bool QDConnectionCtrl::ReadDeviceInfo()
{
    if (!Prepare(0) || !WriteFrame(deviceInfoFrame()) || WaitReply(kDeviceInfoAnswer, kAnswerTimeoutMs) != RESP_ReadOK)
        return false;
    const DeviceInfo info = decodeDeviceInfo(data_.receiveBuffer.data());
    std::lock_guard<Mutex> lock(data_);
    data_.device.version1 = info.version1;
    data_.device.version2 = info.version2;
    if (info.kind)
        data_.device.boardKind = *info.kind;
    return true;
}

// ---- measurements ----

bool QDConnectionCtrl::StartMeasurement(std::uint32_t durationMs)
{
    if (!CloseGate()) {
        SetStatus(RESP_WaitFailed);
        return false;
    }
    std::uint32_t rate, perFrame;
    {
        std::lock_guard<Mutex> lock(data_);
        rate = data_.sampleRate;
        perFrame = data_.samplesPerFrame;
    }
    // The rate and frame size come from the last SendConfig.
    const std::uint64_t size = RingSamples(durationMs, rate, perFrame);
    // A ring above 2^24 samples or a failed allocation refuses the start before any command is
    // sent.
    if (size > kMaxRingSamples || !ResizeBuffers(static_cast<std::uint32_t>(size))) {
        SetStatus(RESP_DurationTooLong);
        return false;
    }
    data_.SetSampleTarget(durationMs);
    return StartStreaming();
}

bool QDConnectionCtrl::ResizeBuffers(std::uint32_t samples)
{
    std::lock_guard<Mutex> lock(data_);
    try {
        // Room first, so that running out of memory leaves all four rings as they were (and of one size).
        for (auto& ring : data_.rings)
            ring.reserve(samples);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // With the capacity already reserved, these resizes need no new memory.
    for (auto& ring : data_.rings)
        ring.resize(samples, 0);
    return true;
}

bool QDConnectionCtrl::GetLastMeasurement(std::uint32_t& elapsedMs, std::uint16_t values[4])
{
    return data_.GetLatest(elapsedMs, values);
}

void QDConnectionCtrl::StopMeasurement()
{
    // Reached through the reader's end-of-read handler. The callback is copied under its lock and
    // called outside it.
    StopStreaming();
    FrameCallback finished;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        finished = finished_;
    }
    // The callback runs only while a reader exists.
    if (finished && thread_)
        finished(&data_);
}

bool QDConnectionCtrl::SetFrameCallback(FrameCallback callback)
{
    // Refused while the gate is open, so these handlers change only between measurements.
    if (!thread_ || data_.readGate.IsOpen())
        return false;
    thread_->SetFrameHandler(std::move(callback));
    return true;
}

bool QDConnectionCtrl::SetFirstFrameCallback(NotifyCallback callback)
{
    if (!thread_ || data_.readGate.IsOpen())
        return false;
    thread_->SetFirstFrameHandler(std::move(callback));
    return true;
}

bool QDConnectionCtrl::SetFinishedCallback(FrameCallback callback)
{
    if (!thread_)
        return false;
    std::lock_guard<std::mutex> lock(callbackMutex_);
    finished_ = std::move(callback);
    return true;
}

// ---- parameter memory ----

bool QDConnectionCtrl::ReadParameters(std::uint8_t* destination)
{
    // Cleared first, so a failed or partial read also forbids a later write.
    parametersComplete_ = false;
    if (!destination)
        return false;
    for (int address = 0; address < kParameterBytes; address += 8) {
        // Blocks of 8 with a shorter last one: 125 bytes would be 15 blocks of 8 and one of 5.
        const auto count = static_cast<std::uint8_t>(std::min(8, kParameterBytes - address));
        if (!ReadBlock(static_cast<std::uint8_t>(address), count, destination + address))
            return false;
    }
    parametersComplete_ = true;
    return true;
}

bool QDConnectionCtrl::WriteParameters(const std::uint8_t* source)
{
    if (!source)
        return false;
    if (!parametersComplete_) {
        SetStatus(RESP_ParametersIncomplete);
        return false;
    }
    // A failure part-way leaves the earlier blocks written, and parametersComplete_ stays set.
    for (int address = 0; address < kParameterBytes; address += 8) {
        const auto count = static_cast<std::uint8_t>(std::min(8, kParameterBytes - address));
        if (!WriteBlock(static_cast<std::uint8_t>(address), count, source + address))
            return false;
    }
    return true;
}
