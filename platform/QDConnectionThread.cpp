#include "platform/QDConnectionThread.h"

#include <algorithm>

QDConnectionThread::QDConnectionThread(QDConnectionData& data, port::FtDriver& driver, MainThreadHandoff& handoff)
    : data_(data), driver_(driver), handoff_(handoff)
{
    {
        std::lock_guard<Mutex> lock(data_);
        handle_ = data_.device.handle;
    }
    id_ = data_.readGate.NewReader();
    thread_ = std::thread([this] { Execute(); });
}

QDConnectionThread::~QDConnectionThread()
{
    Terminate();
    WaitFor();
}

void QDConnectionThread::Terminate()
{
    data_.readGate.EndReader(id_);
    driver_.SetReadAbort(handle_, true);
}

void QDConnectionThread::WaitFor()
{
    if (!thread_.joinable())
        return;
    handoff_.waitDraining([this] { return finished_.load(); });
    thread_.join();
    driver_.SetReadAbort(handle_, false);
}

void QDConnectionThread::SetFrameHandler(FrameCallback handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex_);
    frameHandler_ = std::move(handler);
}

void QDConnectionThread::SetFirstFrameHandler(NotifyCallback handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex_);
    firstFrameHandler_ = std::move(handler);
}

void QDConnectionThread::SetReadDoneHandler(NotifyCallback handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex_);
    readDoneHandler_ = std::move(handler);
}

void QDConnectionThread::HandOver(const std::function<void()>& fn)
{
    handoff_.invoke([&] {
        inCall_ = true;
        fn();
        inCall_ = false;
    });
}

void QDConnectionThread::Execute()
{
    ReadGate& gate = data_.readGate;
    while (gate.EnterRead(id_)) {
        std::uint32_t length;
        {
            std::lock_guard<Mutex> lock(data_);
            length = data_.frameLength;
        }
        length = std::min<std::uint32_t>(length, QDConnectionData::kReceiveBufferSize);
        std::uint32_t got = 0;
        const port::FtStatus status = driver_.Read(handle_, data_.receiveBuffer.data(), length, &got);
        bytesRead_ = got;
        // A failed or short read, or a frame that is not a data frame, ends the stream silently.
        if (status != port::FT_OK || length < 2 || got < length || !data_.DecodeFrame()) {
            gate.LeaveRead(true);
            continue;
        }
        bool first = false;
        std::uint64_t measurement;
        {
            std::lock_guard<Mutex> lock(data_);
            measurement = data_.measurement;
            if (!data_.dataReady) {
                data_.dataReady = 1;
                first = true;
            }
        }
        gate.LeaveRead(false);
        if (!gate.IsCurrent(id_))
            break;

        FrameCallback onFrame;
        NotifyCallback onFirst, onDone;
        {
            std::lock_guard<std::mutex> lock(handlerMutex_);
            onFrame = frameHandler_;
            onFirst = firstFrameHandler_;
            onDone = readDoneHandler_;
        }
        if (first && onFirst)
            onFirst();
        if (onFrame) {
            HandOver([&] { onFrame(&data_); });
            if (!gate.IsCurrent(id_))
                break; // the main thread ended this reader meanwhile (and may have replaced the events)
        }

        // The end counts only for the measurement this frame belonged to: the main thread may have started
        // another one meanwhile (from the frame handler, or between two frames), whose gate stays open.
        bool reached = false;
        {
            std::lock_guard<Mutex> lock(data_);
            if (data_.measurement == measurement && data_.sampleTarget != 0 && data_.writeIndex >= 0 &&
                data_.sampleRate != 0) {
                const auto elapsed = static_cast<std::uint32_t>(data_.writeIndex * 1000.0 / data_.sampleRate);
                reached = data_.sampleTarget <= elapsed;
            }
            if (reached && gate.IsCurrent(id_))
                gate.Close();
        }
        if (reached && gate.IsCurrent(id_)) {
            if (data_.readDoneEvent)
                data_.readDoneEvent->set();
            // The hand-over may wait behind a restart on the main thread: the end is dropped there when the
            // measurement it belongs to is no longer the current one.
            if (onDone)
                HandOver([&] {
                    if (data_.Measurement() == measurement)
                        onDone();
                });
        }
    }
    finished_ = true;
    handoff_.notify();
}
