/*
 * Implements the injected Timer on a QTimer with precise timing: each setter and query goes
 * straight to the QTimer, and its timeout runs the stored callback. The factory hands out new
 * timers and is one function-local static shared by every caller.
 */
#include "port/Timer.h"

#include <QTimer>

namespace port {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        // A timeout with no callback set does nothing; the connection goes with the QTimer member
        // when this object is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (callback_)
                callback_();
        });
    }
    void setInterval(int ms) override { timer_.setInterval(ms); }
    int interval() const override { return timer_.interval(); }
    void setSingleShot(bool singleShot) override { timer_.setSingleShot(singleShot); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    void setCallback(std::function<void()> onTimeout) override { callback_ = std::move(onTimeout); }

private:
    QTimer timer_;
    std::function<void()> callback_;
};

class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<Timer> create() override { return std::make_unique<QtTimer>(); }
};

} // namespace

TimerFactory& qtTimerFactory()
{
    static QtTimerFactory factory;
    return factory;
}

} // namespace port
