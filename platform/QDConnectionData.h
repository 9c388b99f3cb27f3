#pragma once
// The board link's sample store: the device record, the link's events, one ring of 16-bit samples per
// physical channel, the channel status records, the frame geometry and the receive buffer shared by
// answers and data frames. Its own lock (Mutex) guards the rings and every field marked "locked".
#include "platform/BoardProtocol.h"
#include "platform/Mutex.h"
#include "port/Event.h"
#include "port/FtDriver.h"
#include "port/SteppedClock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using ChannelStatus = board::ChannelStatus;

// The device record of the bridge.
struct _TFtDevice {
    std::int32_t baudIndex = 0;     // index into the baud table; above 13 gives 115200
    std::int32_t dataBitsCode = 0;  // word length = code + 7
    std::int32_t stopBitsCode = 0;  // 1: two stop bits, else one
    std::int32_t parity = 0;
    std::int32_t flowControl = 0;   // 0 none, 1 RTS/CTS, 2 DTR/DSR, 3 XON/XOFF, else none
    std::uint8_t xonChar = 0, xoffChar = 0, eventChar = 0, errorChar = 0;
    std::int32_t eventCharEnabled = 0, errorCharEnabled = 0;
    std::int32_t rtsOn = 0, dtrOn = 0;
    std::int32_t cts = 0, dsr = 0;
    std::uint32_t readTimeout = 0, writeTimeout = 0;
    std::uint32_t eventMask = 0;
    port::FtHandle handle = 0;
    std::string version1, version2; // locked
    std::int32_t boardKind = 0;     // locked
    char manufacturer[32] = {};
    char manufacturerId[16] = {};
    char description[64] = {};
    char serialNumber[16] = {};
};

// Baud rate of a baud index (the table 300 .. 921600; an index outside it gives 115200).
std::uint32_t baudRateOf(std::int32_t baudIndex);

// The read gate ("ReadEvent"): open while data frames are to be read. It also knows which reader thread is
// the current one and whether it is inside a read, so that a command can close the gate and then wait until
// the reader has left the driver, and a reader that is to end learns it from a condition, not a pulse (it
// cannot be missed, whatever the reader is doing when it is told).
class ReadGate {
public:
    ReadGate();
    ~ReadGate();
    // The clock that times WaitIdle (the system clock until set); set before any thread uses the gate.
    void UseClock(port::Clock& clock);

    void Open();
    void Close();
    bool IsOpen() const;

    // A new reader becomes the current one; an earlier one, if any, is to end.
    int NewReader();
    // The reader is to end (nothing happens when it is no longer the current one).
    void EndReader(int reader);
    bool IsCurrent(int reader) const;

    // Reader: waits until the gate is open or the reader is to end; true (and inside a read) when open.
    bool EnterRead(int reader);
    // Reader: leaves the read, closing the gate first when asked (a failed or refused frame).
    void LeaveRead(bool closeGate);
    // Command: true once no read is in progress; false when limit passed first on the gate's clock.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    mutable std::mutex mutex_;
    std::unique_ptr<port::ClockedCondition> cv_;
    bool open_ = false;
    bool reading_ = false;
    int current_ = 0;
    int lastId_ = 0;
};

class QDConnectionData : public Mutex {
public:
    static constexpr std::size_t kReceiveBufferSize = 2050;
    static constexpr int kChannels = 4;

    QDConnectionData();

    // Decodes the data frame in the receive buffer into the rings; false for a frame of another type or
    // one that does not begin with the start byte 0x7F (a read out of step with the stream), and, as a
    // guard, when no channel is active or the rings have no room.
    bool DecodeFrame();
    // The newest sample set: elapsed milliseconds since the first sample and the values of the physical
    // channels 0 to 3. False before the first sample of a measurement.
    bool GetLatest(std::uint32_t& elapsedMs, std::uint16_t values[4]);
    void SetSampleTarget(std::uint32_t ms);
    void SetDataReady(std::uint8_t flag);

    // Snapshot helpers (each takes the lock).
    std::int32_t WriteIndex();
    std::uint32_t RingSize();
    std::uint64_t Measurement();
    ChannelStatus Channel(int channel);

    _TFtDevice device;
    std::shared_ptr<port::Event> connectionEvent; // manual reset; nothing sets it
    std::shared_ptr<port::Event> readDoneEvent;   // automatic reset; set when a timed measurement ends
    ReadGate readGate;

    std::array<std::vector<std::uint16_t>, kChannels> rings;   // locked; always of one size
    std::array<ChannelStatus, kChannels> channelStatus{};     // locked
    std::array<std::uint32_t, kChannels> activeChannels{};    // locked; the first channelsPerSample count
    std::int32_t writeIndex = -1;                             // locked
    std::uint32_t sampleTarget = 0;                           // locked; 0: no end
    std::uint8_t dataReady = 0;                               // locked
    std::uint64_t measurement = 0;                            // locked; counts the stream starts
    std::atomic<std::uint8_t> lastFrameType{0};
    std::uint32_t frameLength = 0;                            // locked
    std::uint32_t sampleRate = 0;                             // locked
    std::uint8_t samplesPerFrame = 0;                         // locked
    std::uint8_t channelsPerSample = 0;                       // locked
    std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer{};
};
