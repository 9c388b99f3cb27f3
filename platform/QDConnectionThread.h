#pragma once
// The board link's reader thread: while the read gate is open it reads one data frame at a time, decodes
// it into the sample rings, hands the per-frame handler to the main thread and ends a timed measurement
// when the elapsed sample time reaches its target. It starts running at construction; Terminate and
// WaitFor (or the destructor) end it whatever it is doing.
#include "platform/MainThreadHandoff.h"
#include "platform/QDConnectionData.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using FrameCallback = std::function<void(QDConnectionData*)>;
using NotifyCallback = std::function<void()>;

class QDConnectionThread {
public:
    QDConnectionThread(QDConnectionData& data, port::FtDriver& driver, MainThreadHandoff& handoff);
    ~QDConnectionThread(); // Terminate and WaitFor
    QDConnectionThread(const QDConnectionThread&) = delete;
    QDConnectionThread& operator=(const QDConnectionThread&) = delete;

    // Asks the thread to end: wakes it at the read gate and inside a driver read.
    void Terminate();
    // Main thread: waits for the end, running the calls the thread hands to the main thread meanwhile.
    void WaitFor();
    bool Finished() const { return finished_.load(); }

    void SetFrameHandler(FrameCallback handler);      // runs on the main thread after each frame
    void SetFirstFrameHandler(NotifyCallback handler); // runs on this thread at the first frame
    void SetReadDoneHandler(NotifyCallback handler);   // runs on the main thread when the target is reached

    std::uint32_t BytesRead() const { return bytesRead_.load(); }

private:
    void Execute();

    QDConnectionData& data_;
    port::FtDriver& driver_;
    MainThreadHandoff& handoff_;
    port::FtHandle handle_ = 0;
    std::atomic<std::uint32_t> bytesRead_{0};
    std::atomic<bool> finished_{false};
    std::mutex handlerMutex_;
    FrameCallback frameHandler_;
    NotifyCallback firstFrameHandler_;
    NotifyCallback readDoneHandler_;
    std::thread thread_;
};
