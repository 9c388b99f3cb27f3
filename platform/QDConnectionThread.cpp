#include "platform/QDConnectionThread.h"

#include <algorithm>

QDConnectionThread::QDConnectionThread(QDConnectionData& data, port::FtDriver& driver, MainThreadHandoff& handoff)
    : data_(data), driver_(driver), handoff_(handoff)
{
    {
        std::lock_guard<Mutex> lock(data_);
        handle_ = data_.device.handle;
    }
    data_.readGate.ClearEnd();
    thread_ = std::thread([this] { Execute(); });
}

QDConnectionThread::~QDConnectionThread()
{
    Terminate();
    WaitFor();
}

void QDConnectionThread::Terminate()
{
    data_.readGate.RequestEnd();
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

void QDConnectionThread::Execute()
{
    ReadGate& gate = data_.readGate;
    while (gate.EnterRead()) {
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
        {
            std::lock_guard<Mutex> lock(data_);
            if (!data_.dataReady) {
                data_.dataReady = 1;
                first = true;
            }
        }
        gate.LeaveRead(false);
        if (gate.EndRequested())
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
        if (onFrame)
            handoff_.invoke([&] { onFrame(&data_); });

        bool reached = false;
        {
            std::lock_guard<Mutex> lock(data_);
            if (data_.sampleTarget != 0 && data_.writeIndex >= 0 && data_.sampleRate != 0) {
                const auto elapsed = static_cast<std::uint32_t>(data_.writeIndex * 1000.0 / data_.sampleRate);
                reached = data_.sampleTarget <= elapsed;
            }
        }
        if (reached && !gate.EndRequested()) {
            gate.Close();
            if (data_.readDoneEvent)
                data_.readDoneEvent->set();
            if (onDone)
                handoff_.invoke(onDone);
        }
    }
    finished_ = true;
    handoff_.notify();
}
