/*
 * Simulates the USB serial bridge in front of a SimBoard. Each Ft-style call checks its handle,
 * any injected failure and its parameters under one mutex. Write feeds the board and schedules its
 * answers as in-flight byte blocks due at a clock time, and catchUpLocked moves due blocks and
 * paced data frames into the receive queue rx_ that Read drains. Time advances through a
 * SteppedClock listener, or for any other clock through a pump thread that wakes at the next due
 * time. Fault settings alter the next calls, answers or frames, and a trace records the calls.
 */
#include "port/SimBridge.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace port {

const char* simCallName(SimBridge::Call call)
{
    static const char* const names[] = {
        "Open", "Close", "Read", "Write", "ResetDevice", "ResetPort", "CyclePort", "SetBaudRate",
        "SetDataCharacteristics", "SetFlowControl", "SetChars", "SetDtr", "ClrDtr", "SetRts", "ClrRts",
        "GetModemStatus", "Purge", "SetTimeouts", "SetEventNotification", "GetStatus", "GetQueueStatus", "EE_Read"};
    // Indexed by the Call's value, so the names must keep the enum's order.
    return names[static_cast<int>(call)];
}

namespace {

std::string hex(const std::uint8_t* p, std::size_t n)
{
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n; ++i) {
        // Each byte becomes two upper-case hex digits with spaces between, so {0x7F, 0x04, 0xFE}
        // gives "7F 04 FE".
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        if (i)
            s += ' ';
        s += buf;
    }
    return s;
}

std::string num(unsigned long long v) { return std::to_string(v); }

} // namespace

SimBridge::SimBridge(Clock& clock)
    : clock_(clock), cond_(clock, mutex_), stepped_(dynamic_cast<SteppedClock*>(&clock))
{
    // A stepped clock moves only when it is stepped, so each step delivers what is due and wakes
    // waiters from the listener; any other clock gets a pump thread that follows it.
    if (stepped_) {
        listenerId_ = stepped_->addListener([this](std::int64_t now) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                catchUpLocked(now);
            }
            cond_.notifyAll();
        });
    } else {
        pump_ = std::thread([this] { pumpLoop(); });
    }
}

SimBridge::~SimBridge()
{
    // The listener is removed first so that no clock step reaches a bridge being destroyed;
    // marking every port dead lets blocked reads end through their gone() check before the pump is
    // joined.
    if (stepped_)
        stepped_->removeListener(listenerId_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopPump_ = true;
        for (auto& [h, p] : ports_)
            p.dead = true;
    }
    pumpCv_.notify_all();
    cond_.notifyAll();
    if (pump_.joinable())
        pump_.join();
}

void SimBridge::pumpLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopPump_) {
        const std::int64_t now = clock_.nowMs();
        catchUpLocked(now);
        lock.unlock();
        cond_.notifyAll(); // wake blocked reads at once, not after the next wait
        lock.lock();
        if (stopPump_)
            break;
        // The pump wakes at most 50 ms later, and sooner when an in-flight block or the next data
        // frame is due earlier.
        double next = now + 50.0;
        for (const auto& f : inFlight_)
            next = std::min<double>(next, static_cast<double>(f.due));
        if (board_.streaming() && board_.frameIntervalMs() > 0)
            next = std::min(next, nextFrameDue_);
        // The extra 100 microseconds make the wake land just after the due time, so catchUpLocked
        // finds the block or frame due.
        const double waitMs = std::max(0.0, next - now);
        // Frames are due at fractional milliseconds: wait in microseconds so fast streams keep their pace.
        pumpCv_.wait_for(lock, std::chrono::microseconds(static_cast<std::int64_t>(waitMs * 1000.0) + 100));
    }
}

void SimBridge::pump()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        catchUpLocked(clock_.nowMs());
    }
    cond_.notifyAll();
}

void SimBridge::scheduleLocked(std::vector<std::uint8_t> bytes, std::int64_t due)
{
    // seq breaks ties, so blocks due at the same millisecond arrive in the order they were
    // scheduled.
    inFlight_.push_back({due, seq_++, std::move(bytes)});
    std::stable_sort(inFlight_.begin(), inFlight_.end(), [](const InFlight& a, const InFlight& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
}

void SimBridge::catchUpLocked(std::int64_t now)
{
    bool arrived = false;
    std::size_t delivered = 0;
    // inFlight_ is kept sorted by due time, so delivery stops at the first block not yet due.
    while (delivered < inFlight_.size() && inFlight_[delivered].due <= now) {
        rx_.insert(rx_.end(), inFlight_[delivered].bytes.begin(), inFlight_[delivered].bytes.end());
        arrived = arrived || !inFlight_[delivered].bytes.empty();
        ++delivered;
    }
    inFlight_.erase(inFlight_.begin(), inFlight_.begin() + delivered);

    // Frames flow only while the board streams and the bridge is plugged; otherwise wasStreaming_
    // is cleared so that the next stream restarts its pacing.
    const bool streaming = board_.streaming() && plugged_;
    const double interval = board_.frameIntervalMs();
    if (streaming && interval > 0) {
        if (!wasStreaming_) {
            // The first frame is due one interval after streamStartMs_, later ones one interval
            // apart with fractional milliseconds kept: start 100 and interval 2.5 give 102.5, 105
            // and 107.5.
            wasStreaming_ = true;
            nextFrameDue_ = streamStartMs_ + interval;
        }
        int guard = 0;
        // Every frame due by now is produced in one call, at most 100000 of them.
        while (nextFrameDue_ <= static_cast<double>(now) && guard++ < 100000) {
            if (stalled_) {
                board_.nextFrame(); // the board keeps sampling but nothing reaches the bridge
            } else {
                std::vector<std::uint8_t> frame = board_.nextFrame();
                // Dropped bytes are cut from the end of frames and carry over to later frames when
                // more are asked for than one frame holds.
                if (dropBytes_ > 0) {
                    const int n = std::min<int>(dropBytes_, static_cast<int>(frame.size()));
                    frame.erase(frame.end() - n, frame.end());
                    dropBytes_ -= n;
                }
                // The type override applies to one frame and then resets.
                if (nextFrameType_ >= 0 && frame.size() > 1) {
                    frame[1] = static_cast<std::uint8_t>(nextFrameType_);
                    nextFrameType_ = -1;
                }
                rx_.insert(rx_.end(), frame.begin(), frame.end());
                arrived = arrived || !frame.empty();
                ++framesSent_;
            }
            nextFrameDue_ += interval;
        }
    } else {
        wasStreaming_ = false;
    }

    // The RXCHAR event is set only when bytes actually arrived, and only on live ports whose mask
    // asks for it.
    if (arrived) {
        for (auto& [h, p] : ports_)
            if (!p.dead && p.event && (p.eventMask & FT_EVENT_RXCHAR))
                p.event->set();
    }
}

FtStatus SimBridge::injected(Call call)
{
    auto it = failures_.find(call);
    if (it == failures_.end())
        return FT_OK;
    FailRule& r = it->second;
    // A rule lets its first skip calls pass, then fails; times > 0 ends it after that many
    // failures, while times <= 0 keeps it failing until it is replaced or cleared. failCall(call,
    // s, 2, 1) gives OK, s, s, then OK.
    if (r.skip > 0) {
        --r.skip;
        return FT_OK;
    }
    const FtStatus s = r.status;
    if (r.times > 0 && --r.times == 0)
        failures_.erase(it);
    return s;
}

// Unknown handle comes before a dead port (FT_IO_ERROR), which comes before an injected failure;
// the port pointer is filled only on success.
FtStatus SimBridge::check(Call call, FtHandle handle, Port** port)
{
    auto it = ports_.find(handle);
    if (handle == 0 || it == ports_.end())
        return FT_INVALID_HANDLE;
    if (it->second.dead)
        return FT_IO_ERROR;
    if (const FtStatus s = injected(call))
        return s;
    if (port)
        *port = &it->second;
    return FT_OK;
}

void SimBridge::traceLocked(Call call, const std::string& args, bool always)
{
    // Read, GetStatus and GetQueueStatus pass always = false, so these polled calls are traced
    // only after setTraceAll(true).
    if (always || traceAll_)
        trace_.push_back(args.empty() ? std::string(simCallName(call)) : std::string(simCallName(call)) + " " + args);
}

FtStatus SimBridge::Open(int index, FtHandle* handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::Open, num(index));
    if (!handle)
        return FT_INVALID_PARAMETER;
    *handle = 0;
    // The injected failure is checked before device presence, so Open can fail while the device is
    // plugged.
    if (const FtStatus s = injected(Call::Open))
        return s;
    if (index != 0 || !plugged_)
        return FT_DEVICE_NOT_FOUND;
    // Only one live handle at a time; a dead one left by unplug does not block a new Open, though
    // it stays in ports_ until Close.
    for (const auto& [h, p] : ports_)
        if (!p.dead)
            return FT_DEVICE_NOT_OPENED; // already open
    // Each Open advances the handle by 0x101, so a handle from an earlier open does not match the
    // new port.
    const FtHandle h = (nextHandle_ += 0x101);
    ports_[h].handle = h;
    // A new open starts with an empty receive queue; in-flight blocks are kept.
    rx_.clear();
    *handle = h;
    return FT_OK;
}

FtStatus SimBridge::Close(FtHandle handle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        traceLocked(Call::Close, "");
        auto it = ports_.find(handle);
        if (handle == 0 || it == ports_.end())
            return FT_INVALID_HANDLE;
        // Close skips the dead check, so handles left dead by unplug can still be closed and
        // removed.
        if (const FtStatus s = injected(Call::Close))
            return s;
        ports_.erase(it);
    }
    cond_.notifyAll();
    return FT_OK;
}

FtStatus SimBridge::Read(FtHandle handle, void* buffer, std::uint32_t count, std::uint32_t* bytesRead)
{
    std::unique_lock<std::mutex> lock(mutex_);
    traceLocked(Call::Read, num(count), false);
    if (bytesRead)
        *bytesRead = 0;
    Port* port = nullptr;
    if (const FtStatus s = check(Call::Read, handle, &port))
        return s;
    if (!buffer || !bytesRead)
        return FT_INVALID_PARAMETER;
    catchUpLocked(clock_.nowMs());
    const std::uint32_t timeout = port->readTimeout;
    // The port is gone when closed, cycled, or marked dead by unplug or destruction.
    auto gone = [&] {
        auto it = ports_.find(handle);
        return it == ports_.end() || it->second.dead;
    };
    // A hung read counts itself and waits until hangReads(false) or its port is gone; the notify
    // wakes other waiters on cond_ so they see the count change.
    if (hang_) {
        ++hung_;
        cond_.notifyAll();
        cond_.wait(lock, [&] { return !hang_ || gone(); });
        --hung_;
    }
    // Whatever the board has sent by the time the reader looks counts, also when its deadline has passed.
    auto ready = [&] {
        if (gone())
            return true;
        catchUpLocked(clock_.nowMs());
        // Ready once count bytes are queued or SetReadAbort has set abort.
        return rx_.size() >= count || ports_.find(handle)->second.abort;
    };
    // A timeout of 0 waits with no deadline; otherwise the deadline is on the bridge's clock.
    if (timeout == 0)
        cond_.wait(lock, ready);
    else
        cond_.waitUntil(lock, clock_.nowMs() + timeout, ready);
    // A dead port answers FT_IO_ERROR and a removed one FT_INVALID_HANDLE.
    if (gone())
        return ports_.count(handle) ? FT_IO_ERROR : FT_INVALID_HANDLE;
    // On a deadline or abort the read returns what is queued, possibly fewer than count bytes,
    // still with FT_OK.
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(rx_.size()));
    std::copy_n(rx_.begin(), n, static_cast<std::uint8_t*>(buffer));
    rx_.erase(rx_.begin(), rx_.begin() + n);
    *bytesRead = n;
    return FT_OK;
}

FtStatus SimBridge::Write(FtHandle handle, const void* buffer, std::uint32_t count, std::uint32_t* bytesWritten)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        traceLocked(Call::Write, bytes ? hex(bytes, count) : "");
        if (bytesWritten)
            *bytesWritten = 0;
        if (const FtStatus s = check(Call::Write, handle, nullptr))
            return s;
        if (!bytes || !bytesWritten)
            return FT_INVALID_PARAMETER;
        std::uint32_t n = count;
        // The limit applies to one write: only the first n bytes reach the board, and
        // *bytesWritten reports n.
        if (writeLimit_ >= 0) {
            n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(writeLimit_));
            writeLimit_ = -1;
        }
        *bytesWritten = n;
        const std::int64_t now = clock_.nowMs();
        // Taken before feeding, so only a 0x04 that actually starts a stream resets the stream
        // start.
        const bool wasStreaming = board_.streaming();
        for (SimBoard::Answer& a : board_.feed(bytes, n)) {
            AnswerFault fault;
            // Each answer takes the next queued fault in order; without one, the fault keeps its
            // default.
            if (!answerFaults_.empty()) {
                fault = std::move(answerFaults_.front());
                answerFaults_.pop_front();
            }
            std::vector<std::uint8_t> out = std::move(a.bytes);
            // Answers are due answerDelayMs_ after the write.
            const std::int64_t due = now + answerDelayMs_;
            switch (fault.kind) {
            case AnswerFault::None: scheduleLocked(std::move(out), due); break;
            case AnswerFault::Drop: break;
            case AnswerFault::Late: scheduleLocked(std::move(out), due + fault.ms); break;
            case AnswerFault::CorruptStart: out[0] = 0x7E; scheduleLocked(std::move(out), due); break;
            case AnswerFault::CorruptType: out[1] |= 0x80; scheduleLocked(std::move(out), due); break;
            case AnswerFault::Split: {
                // A Split answer arrives in two parts, the second fault.ms later; a 9-byte answer
                // gives 4 then 5 bytes.
                const std::size_t half = out.size() / 2;
                scheduleLocked(std::vector<std::uint8_t>(out.begin(), out.begin() + half), due);
                scheduleLocked(std::vector<std::uint8_t>(out.begin() + half, out.end()), due + fault.ms);
                break;
            }
            case AnswerFault::ExtraByte: out.push_back(0x00); scheduleLocked(std::move(out), due); break;
            case AnswerFault::Short: out.pop_back(); scheduleLocked(std::move(out), due); break;
            case AnswerFault::Replace: scheduleLocked(fault.bytes, due); break;
            }
            // Pacing starts from the due time of the 0x04 answer, and clearing wasStreaming_ makes
            // catchUpLocked set the first frame one interval later.
            if (a.command == 0x04 && !wasStreaming) {
                streamStartMs_ = static_cast<double>(due);
                wasStreaming_ = false;
            }
        }
        // Delivers the answers already due, so with no answer delay they are readable at once.
        catchUpLocked(now);
    }
    // Wakes the pump so it recomputes its wake time for the new in-flight blocks.
    pumpCv_.notify_all();
    cond_.notifyAll();
    return FT_OK;
}

// These calls only trace and answer the handle check or an injected failure; they change no state.
#define SIM_SIMPLE_CALL(name, args)                      \
    std::lock_guard<std::mutex> lock(mutex_);            \
    traceLocked(Call::name, args);                       \
    return check(Call::name, handle, nullptr);

FtStatus SimBridge::ResetDevice(FtHandle handle) { SIM_SIMPLE_CALL(ResetDevice, "") }
FtStatus SimBridge::ResetPort(FtHandle handle) { SIM_SIMPLE_CALL(ResetPort, "") }
FtStatus SimBridge::SetBaudRate(FtHandle handle, std::uint32_t baud) { SIM_SIMPLE_CALL(SetBaudRate, num(baud)) }
FtStatus SimBridge::SetDataCharacteristics(FtHandle handle, std::uint8_t w, std::uint8_t s, std::uint8_t p)
{
    SIM_SIMPLE_CALL(SetDataCharacteristics, num(w) + " " + num(s) + " " + num(p))
}
FtStatus SimBridge::SetFlowControl(FtHandle handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%X %u %u", flow, xon, xoff);
    SIM_SIMPLE_CALL(SetFlowControl, std::string(buf))
}
FtStatus SimBridge::SetChars(FtHandle handle, std::uint8_t ec, std::uint8_t ee, std::uint8_t rc, std::uint8_t re)
{
    SIM_SIMPLE_CALL(SetChars, num(ec) + " " + num(ee) + " " + num(rc) + " " + num(re))
}
FtStatus SimBridge::SetDtr(FtHandle handle) { SIM_SIMPLE_CALL(SetDtr, "") }
FtStatus SimBridge::ClrDtr(FtHandle handle) { SIM_SIMPLE_CALL(ClrDtr, "") }
FtStatus SimBridge::SetRts(FtHandle handle) { SIM_SIMPLE_CALL(SetRts, "") }
FtStatus SimBridge::ClrRts(FtHandle handle) { SIM_SIMPLE_CALL(ClrRts, "") }
#undef SIM_SIMPLE_CALL

FtStatus SimBridge::CyclePort(FtHandle handle)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        traceLocked(Call::CyclePort, "");
        if (const FtStatus s = check(Call::CyclePort, handle, nullptr))
            return s;
        // Drops the handle together with the board's unread input and the received bytes, so Open
        // must be called again; in-flight blocks are kept.
        ports_.erase(handle);
        board_.clearInput();
        rx_.clear();
    }
    cond_.notifyAll();
    return FT_OK;
}

FtStatus SimBridge::GetModemStatus(FtHandle handle, std::uint32_t* status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::GetModemStatus, "");
    if (const FtStatus s = check(Call::GetModemStatus, handle, nullptr))
        return s;
    if (!status)
        return FT_INVALID_PARAMETER;
    *status = FT_MODEM_CTS | FT_MODEM_DSR;
    return FT_OK;
}

FtStatus SimBridge::Purge(FtHandle handle, std::uint32_t mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::Purge, num(mask));
    if (const FtStatus s = check(Call::Purge, handle, nullptr))
        return s;
    // Catching up first makes the RX purge also remove bytes due by now; a TX purge drops the
    // board's partial input.
    catchUpLocked(clock_.nowMs());
    if (mask & FT_PURGE_RX)
        rx_.clear();
    if (mask & FT_PURGE_TX)
        board_.clearInput();
    return FT_OK;
}

FtStatus SimBridge::SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::SetTimeouts, num(readMs) + " " + num(writeMs));
    Port* port = nullptr;
    if (const FtStatus s = check(Call::SetTimeouts, handle, &port))
        return s;
    // Only the read timeout is stored; the write timeout is traced and ignored.
    port->readTimeout = readMs;
    return FT_OK;
}

FtStatus SimBridge::SetEventNotification(FtHandle handle, std::uint32_t mask, std::shared_ptr<Event> event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::SetEventNotification, num(mask) + (event ? " event" : " none"));
    Port* port = nullptr;
    if (const FtStatus s = check(Call::SetEventNotification, handle, &port))
        return s;
    port->eventMask = mask;
    // catchUpLocked sets this event when bytes arrive and the mask holds FT_EVENT_RXCHAR.
    port->event = std::move(event);
    return FT_OK;
}

FtStatus SimBridge::GetStatus(FtHandle handle, std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* eventStatus)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::GetStatus, "", false);
    if (const FtStatus s = check(Call::GetStatus, handle, nullptr))
        return s;
    if (!rxBytes || !txBytes || !eventStatus)
        return FT_INVALID_PARAMETER;
    catchUpLocked(clock_.nowMs());
    *rxBytes = static_cast<std::uint32_t>(rx_.size());
    *txBytes = 0;
    *eventStatus = 0;
    return FT_OK;
}

FtStatus SimBridge::GetQueueStatus(FtHandle handle, std::uint32_t* rxBytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::GetQueueStatus, "", false);
    if (const FtStatus s = check(Call::GetQueueStatus, handle, nullptr))
        return s;
    if (!rxBytes)
        return FT_INVALID_PARAMETER;
    catchUpLocked(clock_.nowMs());
    *rxBytes = static_cast<std::uint32_t>(rx_.size());
    return FT_OK;
}

FtStatus SimBridge::EE_Read(FtHandle handle, FtProgramData* data)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceLocked(Call::EE_Read, "");
    if (const FtStatus s = check(Call::EE_Read, handle, nullptr))
        return s;
    if (!data)
        return FT_INVALID_PARAMETER;
    copyBounded(data->Manufacturer, data->ManufacturerSize, "FTDI");
    copyBounded(data->ManufacturerId, data->ManufacturerIdSize, "FT");
    copyBounded(data->Description, data->DescriptionSize, "Kelvo force platform (simulated)");
    copyBounded(data->SerialNumber, data->SerialNumberSize, "FTSIM0001");
    return FT_OK;
}

FtStatus SimBridge::SetReadAbort(FtHandle handle, bool on)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // No dead check or injected failure here; the notify makes a blocked Read re-evaluate its
        // ready condition.
        auto it = ports_.find(handle);
        if (handle == 0 || it == ports_.end())
            return FT_INVALID_HANDLE;
        it->second.abort = on;
    }
    cond_.notifyAll();
    return FT_OK;
}

void SimBridge::withBoard(const std::function<void(SimBoard&)>& fn)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Runs fn under the bridge's mutex, so it must not call back into the bridge.
    fn(board_);
}

void SimBridge::setLoad(double forceN, double copXmm, double copYmm)
{
    std::lock_guard<std::mutex> lock(mutex_);
    board_.setLoad(forceN, copXmm, copYmm);
}

void SimBridge::failCall(Call call, FtStatus status, int times, int skip)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier rule for the same call.
    failures_[call] = FailRule{status, times, skip};
}

void SimBridge::queueAnswerFault(AnswerFault fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerFaults_.push_back(std::move(fault));
}

void SimBridge::limitNextWrite(std::uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writeLimit_ = bytes;
}

void SimBridge::dropStreamBytes(int bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    dropBytes_ += bytes;
}

void SimBridge::stallStream(bool stalled)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // While stalled the board still produces frames and advances its counters, but they are
    // discarded and not counted in framesSent_.
    stalled_ = stalled;
}

void SimBridge::setNextFrameType(std::uint8_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    nextFrameType_ = type;
}

void SimBridge::hangReads(bool hang)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hang_ = hang;
    }
    // Wakes hung reads so they re-check hang_.
    cond_.notifyAll();
}

int SimBridge::hungReads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return hung_;
}

void SimBridge::unplug()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Clearing plugged_ stops the stream and marks every handle dead; replug only allows a new
        // Open, since dead handles stay dead until closed.
        plugged_ = false;
        for (auto& [h, p] : ports_)
            p.dead = true;
        rx_.clear();
        inFlight_.clear();
    }
    cond_.notifyAll();
}

void SimBridge::replug()
{
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = true;
}

void SimBridge::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
    answerFaults_.clear();
    writeLimit_ = -1;
    dropBytes_ = 0;
    stalled_ = false;
    nextFrameType_ = -1;
}

void SimBridge::setAnswerDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Negative delays count as 0.
    answerDelayMs_ = std::max(0, ms);
}

std::vector<std::string> SimBridge::trace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return trace_;
}

void SimBridge::clearTrace()
{
    std::lock_guard<std::mutex> lock(mutex_);
    trace_.clear();
}

void SimBridge::setTraceAll(bool all)
{
    std::lock_guard<std::mutex> lock(mutex_);
    traceAll_ = all;
}

int SimBridge::openHandles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(ports_.size());
}

std::uint64_t SimBridge::framesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return framesSent_;
}

std::uint32_t SimBridge::readTimeoutMs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The timeout of the first live port, or 0 when there is none.
    for (const auto& [h, p] : ports_)
        if (!p.dead)
            return p.readTimeout;
    return 0;
}

std::int64_t SimBridge::sampleTimeMs(std::uint64_t sampleIndex) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int spf = std::max(1, board_.samplesPerFrame());
    // Sample i travels in frame i / spf, due one interval per frame after the stream start,
    // rounded up: start 100, interval 2.5 and spf 5 put sample 7 in frame 1, due at 105.
    return static_cast<std::int64_t>(std::ceil(streamStartMs_ + (sampleIndex / spf + 1) * board_.frameIntervalMs()));
}

} // namespace port
