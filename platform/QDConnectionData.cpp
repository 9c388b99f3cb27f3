/*
 * Implements the read gate, which lets a command stop the reader thread and wait until it has left
 * the driver, and decodes data frames into the per-channel rings. It also gives locked snapshots
 * of the sample store. The gate's own mutex guards its flags, and each change that can release a
 * waiter is followed by notifyAll on the clock-driven condition. Decoding and snapshots take the
 * store's lock instead.
 */
#include "platform/QDConnectionData.h"

std::uint32_t baudRateOf(std::int32_t baudIndex)
{
    static const std::uint32_t table[] = {300, 600, 1200, 2400, 4800, 9600, 14400,
                                          19200, 38400, 57600, 115200, 230400, 460800, 921600};
    // An index outside 0..13 falls back to 115200: index 20 gives 115200, and index 5 gives 9600.
    return baudIndex >= 0 && baudIndex <= 13 ? table[baudIndex] : 115200;
}

ReadGate::ReadGate() : cv_(std::make_unique<port::ClockedCondition>(port::systemClock(), mutex_)) {}
ReadGate::~ReadGate() = default;

void ReadGate::UseClock(port::Clock& clock) { cv_ = std::make_unique<port::ClockedCondition>(clock, mutex_); }

void ReadGate::Open()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }
    cv_->notifyAll();
}

void ReadGate::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
}

bool ReadGate::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

int ReadGate::NewReader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = ++lastId_;
    }
    cv_->notifyAll();
    return lastId_;
}

void ReadGate::EndReader(int reader)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the current reader is cleared, so a late EndReader for a replaced reader cannot end
        // its successor.
        if (current_ == reader)
            current_ = 0;
    }
    cv_->notifyAll();
}

bool ReadGate::IsCurrent(int reader) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_ == reader;
}

bool ReadGate::EnterRead(int reader)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Wakes on an open gate or on being replaced. The current_ check comes first, so a reader told
    // to end returns false even while the gate is open.
    cv_->wait(lock, [&] { return open_ || current_ != reader; });
    if (current_ != reader)
        return false;
    // reading_ is set under the same lock as the check. A command that closes the gate then sees
    // either this read in progress or a reader that will block.
    reading_ = true;
    return true;
}

void ReadGate::LeaveRead(bool closeGate)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closing and clearing reading_ in one locked step stops a failed stream before a waiting
        // command sees it idle.
        if (closeGate)
            open_ = false;
        reading_ = false;
    }
    cv_->notifyAll();
}

bool ReadGate::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The deadline is taken on the gate's clock: at now 1000 ms with a 200 ms limit, it waits
    // until 1200.
    return cv_->waitUntil(lock, cv_->clock().nowMs() + limit.count(), [this] { return !reading_; });
}

QDConnectionData::QDConnectionData() = default;

bool QDConnectionData::DecodeFrame()
{
    const std::uint8_t type = receiveBuffer[1];
    // The type is recorded before any check, so a refused frame still shows what arrived.
    lastFrameType = type;
    if (type >= 0x80 || type != board::kDataFrameType)
        return false;
    // A read that does not begin with the start byte is out of step with the stream (bytes were lost on
    // the line): its "type" is some byte inside a frame, and its values would belong to other channels.
    if (receiveBuffer[0] != board::kFrameStart)
        return false;
    std::lock_guard<Mutex> lock(*this);
    const std::uint32_t c = channelsPerSample;
    const std::uint32_t s = samplesPerFrame;
    if (c == 0 || c > kChannels || rings[activeChannels[0]].empty() ||
        board::dataFrameLength(s, c) > kReceiveBufferSize)
        return false;
    const auto size = static_cast<std::int32_t>(rings[activeChannels[0]].size());
    const std::uint8_t* p = receiveBuffer.data() + 3;
    for (std::uint32_t i = 0; i < s; ++i) {
        // writeIndex starts at -1, so the first sample lands at 0; with a ring of 5 and index 4,
        // the next wraps to 0.
        if (++writeIndex >= size)
            writeIndex = 0;
        for (std::uint32_t k = 0; k < c; ++k, p += 2)
            rings[activeChannels[k]][writeIndex] = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    return true;
}

bool QDConnectionData::GetLatest(std::uint32_t& elapsedMs, std::uint16_t values[4])
{
    std::lock_guard<Mutex> lock(*this);
    if (writeIndex < 0 || static_cast<std::size_t>(writeIndex) >= rings[0].size())
        return false;
    // Elapsed time follows the ring position: index 500 at 1000 Hz gives 500 ms.
    elapsedMs = sampleRate ? static_cast<std::uint32_t>(writeIndex * 1000.0 / sampleRate) : 0;
    for (int ch = 0; ch < kChannels; ++ch)
        values[ch] = rings[ch][writeIndex];
    return true;
}

void QDConnectionData::SetSampleTarget(std::uint32_t ms)
{
    std::lock_guard<Mutex> lock(*this);
    sampleTarget = ms;
}

void QDConnectionData::SetDataReady(std::uint8_t flag)
{
    std::lock_guard<Mutex> lock(*this);
    dataReady = flag;
}

std::int32_t QDConnectionData::WriteIndex()
{
    std::lock_guard<Mutex> lock(*this);
    return writeIndex;
}

std::uint32_t QDConnectionData::RingSize()
{
    std::lock_guard<Mutex> lock(*this);
    return static_cast<std::uint32_t>(rings[0].size());
}

std::uint64_t QDConnectionData::Measurement()
{
    std::lock_guard<Mutex> lock(*this);
    return measurement;
}

ChannelStatus QDConnectionData::Channel(int channel)
{
    std::lock_guard<Mutex> lock(*this);
    // at throws for a channel outside 0..3.
    return channelStatus.at(channel);
}
