#pragma once
// The simulated USB bridge: an FtDriver whose one device (index 0) carries the simulated board
// (port/SimBoard.h). On a SteppedClock (tests) the board's answers and data frames arrive as the clock is
// stepped and blocked reads wait for the clock to pass their deadline; on the system clock a pump thread
// delivers them in real time. Faults can be switched on: per driver call, per answer, in the stream, and
// unplugging the bridge.
#include "port/FtDriver.h"
#include "port/SimBoard.h"
#include "port/SteppedClock.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace port {

class SimBridge final : public FtDriver {
public:
    enum class Call {
        Open, Close, Read, Write, ResetDevice, ResetPort, CyclePort, SetBaudRate, SetDataCharacteristics,
        SetFlowControl, SetChars, SetDtr, ClrDtr, SetRts, ClrRts, GetModemStatus, Purge, SetTimeouts,
        SetEventNotification, GetStatus, GetQueueStatus, EE_Read
    };

    // What happens to one answer of the board.
    struct AnswerFault {
        enum Kind {
            None,         // delivered as the board made it
            Drop,         // never arrives
            Late,         // arrives ms later than usual
            CorruptStart, // first byte 0x7E in place of 0x7F
            CorruptType,  // second byte with bit 0x80 set
            Split,        // first half now, the rest ms later
            ExtraByte,    // one byte too many
            Short,        // one byte too few
            Replace,      // bytes in place of the answer
        };
        Kind kind = None;
        int ms = 0;
        std::vector<std::uint8_t> bytes;
    };

    explicit SimBridge(Clock& clock = systemClock());
    ~SimBridge() override;

    // FtDriver
    FtStatus Open(int index, FtHandle* handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead) override;
    FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten) override;
    FtStatus ResetDevice(FtHandle handle) override;
    FtStatus ResetPort(FtHandle handle) override;
    FtStatus CyclePort(FtHandle handle) override;
    FtStatus SetBaudRate(FtHandle handle, std::uint32_t baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, std::uint8_t wordLength, std::uint8_t stopBits, std::uint8_t parity) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
    FtStatus SetChars(FtHandle handle, std::uint8_t eventChar, std::uint8_t eventEnabled, std::uint8_t errorChar,
                      std::uint8_t errorEnabled) override;
    FtStatus SetDtr(FtHandle handle) override;
    FtStatus ClrDtr(FtHandle handle) override;
    FtStatus SetRts(FtHandle handle) override;
    FtStatus ClrRts(FtHandle handle) override;
    FtStatus GetModemStatus(FtHandle handle, std::uint32_t* status) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetEventNotification(FtHandle handle, std::uint32_t mask, std::shared_ptr<Event> event) override;
    FtStatus GetStatus(FtHandle handle, std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus) override;
    FtStatus GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes) override;
    FtStatus EE_Read(FtHandle handle, FtProgramData* data) override;
    FtStatus SetReadAbort(FtHandle handle, bool on) override;

    // The board, under the bridge's lock (settings, memory, load, counters).
    void withBoard(const std::function<void(SimBoard&)>& fn);
    // The person on the platform: total force in newtons, centre of pressure in millimetres.
    void setLoad(double forceN, double copXmm, double copYmm);

    // Faults. failCall: the call answers status `times` times (-1: until cleared) after `skip` good calls.
    void failCall(Call call, FtStatus status, int times = 1, int skip = 0);
    void queueAnswerFault(AnswerFault fault); // applied to the next answers, in order
    void limitNextWrite(std::uint32_t bytes);  // the next Write takes only this many bytes
    void dropStreamBytes(int bytes);           // bytes missing from the next data frames
    void stallStream(bool stalled);            // the board stops sending frames (its clock runs on)
    void setNextFrameType(std::uint8_t type);  // the next data frame carries this type byte
    // Reads block, whatever their time-out and read aborts, until released (a driver whose read cannot be
    // cut short); hungReads() tells how many wait so.
    void hangReads(bool hang);
    int hungReads() const;
    void unplug();                             // the bridge is gone: open handles answer FT_IO_ERROR
    void replug();                             // it can be opened again (old handles stay dead)
    void clearFaults();
    void setAnswerDelayMs(int ms);             // time from a command to its answer (default 1 ms)

    // What happened: driver calls with their arguments ("SetBaudRate 921600", "Write 7F 01 FE"), without
    // Read, GetStatus, GetQueueStatus and SetReadAbort unless traceAll is on.
    std::vector<std::string> trace() const;
    void clearTrace();
    void setTraceAll(bool all);
    int openHandles() const;
    std::uint64_t framesSent() const;
    std::uint32_t readTimeoutMs() const;
    // Time of the board's sample (sample index from the last start) by the bridge's clock.
    std::int64_t sampleTimeMs(std::uint64_t sampleIndex) const;

    // Delivers whatever is due by now (the pump thread and every call do this themselves).
    void pump();

private:
    struct Port;
    FtStatus check(Call call, FtHandle handle, Port** port); // lock held
    FtStatus injected(Call call);                           // lock held
    void traceLocked(Call call, const std::string& args, bool always = true);
    void catchUpLocked(std::int64_t now);
    void scheduleLocked(std::vector<std::uint8_t> bytes, std::int64_t due);
    void pumpLoop();

    Clock& clock_;
    mutable std::mutex mutex_;
    ClockedCondition cond_;
    SimBoard board_;
    struct Port {
        FtHandle handle = 0;
        bool dead = false;
        bool abort = false;
        std::uint32_t readTimeout = 0; // 0: wait without limit
        std::uint32_t eventMask = 0;
        std::shared_ptr<Event> event;
    };
    std::map<FtHandle, Port> ports_;
    std::uint64_t nextHandle_ = 0x5100;
    bool plugged_ = true;
    std::deque<std::uint8_t> rx_;
    struct InFlight { std::int64_t due; std::uint64_t seq; std::vector<std::uint8_t> bytes; };
    std::vector<InFlight> inFlight_;
    std::uint64_t seq_ = 0;
    int answerDelayMs_ = 1;
    std::deque<AnswerFault> answerFaults_;
    struct FailRule { FtStatus status; int times; int skip; };
    std::map<Call, FailRule> failures_;
    std::int64_t writeLimit_ = -1;
    int dropBytes_ = 0;
    bool stalled_ = false;
    int nextFrameType_ = -1;
    bool hang_ = false;
    int hung_ = 0;
    bool wasStreaming_ = false;
    double streamStartMs_ = 0;
    double nextFrameDue_ = 0;
    std::uint64_t framesSent_ = 0;
    std::vector<std::string> trace_;
    bool traceAll_ = false;

    int listenerId_ = 0;
    SteppedClock* stepped_ = nullptr;
    std::thread pump_;
    bool stopPump_ = false;
    std::condition_variable pumpCv_;
};

const char* simCallName(SimBridge::Call call);

} // namespace port
