/*
 * Maps sensor records to and from the host's copy of the parameter memory, runs a configurable
 * bring-up against the board link, and keeps one process-wide platform object. Start runs Attempt
 * once. When a step failed on an answer mixed with data frames, Start stops the stream and runs
 * Attempt a final time. The process-wide object lives in a function-local Environment guarded by
 * one mutex. Configure sets the driver, clock and handover, GetInstance builds the object on first
 * use, and Shutdown takes the object out under the lock and destroys it outside.
 */
#include "platform/CQelPlatform.h"

#include "port/FtDriverFactory.h"
#include "port/LittleEndian.h"
#include "port/SimBridge.h"

#include <cstring>
#include <iostream>
#include <mutex>

SensorParams PlatformParams::Sensor(int index) const
{
    SensorParams s;
    // Records start at byte 69 and take 14 bytes each, so sensor 2 starts at 69 + 28 = 97. Callers
    // keep index within 0..3; record 3 ends at byte 125 of the 128.
    const std::uint8_t* p = bytes_.data() + kSensorsAt + kSensorSize * index;
    s.PosX = static_cast<std::int16_t>(port::le16(p));
    s.PosY = static_cast<std::int16_t>(port::le16(p + 2));
    const std::uint32_t bits = port::le32(p + 4);
    // The float moves through memcpy, so its stored bit pattern is kept exactly.
    std::memcpy(&s.Gain, &bits, 4);
    std::memcpy(s.Reserved, p + 8, 4);
    s.Zero = port::le16(p + 12);
    return s;
}

void PlatformParams::SetSensor(int index, const SensorParams& s)
{
    std::uint8_t* p = bytes_.data() + kSensorsAt + kSensorSize * index;
    port::putLe16(p, static_cast<std::uint16_t>(s.PosX));
    port::putLe16(p + 2, static_cast<std::uint16_t>(s.PosY));
    std::uint32_t bits;
    std::memcpy(&bits, &s.Gain, 4);
    port::putLe32(p + 4, bits);
    std::memcpy(p + 8, s.Reserved, 4);
    port::putLe16(p + 12, s.Zero);
}

bool PlatformParams::Loaded() const
{
    const SensorParams s0 = Sensor(0);
    // A zero sensor count counts as not loaded, and so does sensor 0 at (0, 0).
    return SensorCount() != 0 && !(s0.PosX == 0 && s0.PosY == 0);
}

std::uint8_t PlatformParams::ChannelMask() const
{
    switch (SensorCount()) {
    case 3: return 7;
    case 4: return 15;
    default: return 0;
    }
}

BringUp BringUp::Screen(bool configure, bool zero, std::function<bool()> start, FrameCallback finished,
                        NotifyCallback firstFrame)
{
    BringUp b;
    b.configure = configure;
    b.zero = zero;
    b.start = std::move(start);
    b.finished = std::move(finished);
    b.firstFrame = std::move(firstFrame);
    return b;
}

BringUp BringUp::ZeroMeasurement(bool configure, bool zero, FrameCallback finished)
{
    BringUp b;
    b.pauseMs = 1000;
    b.pauseAfterReadMs = 0;
    b.configure = configure;
    b.zero = zero;
    b.finished = std::move(finished);
    return b;
}

BringUp BringUp::ShellStartUp()
{
    BringUp b;
    b.readDevice = false;
    b.installCallbacks = false;
    b.pauseMs = 0;
    b.parametersDecide = false;
    b.pauseAfterReadMs = 0;
    return b;
}

CQelPlatform::CQelPlatform(port::FtDriver& driver, port::Clock& clock, MainThreadHandoff& handoff)
    : clock_(clock), link_(driver, clock, handoff)
{
}

CQelPlatform::~CQelPlatform() = default;

bool CQelPlatform::ConnectWithRetry()
{
    if (link_.Connect())
        return true;
    // One port cycle and a second Connect. CyclePort itself sleeps 5 s after a successful cycle.
    return link_.CyclePort() && link_.Connect();
}

bool CQelPlatform::ConfigureSampling()
{
    const std::uint8_t mask = params_.ChannelMask();
    if (!mask)
        return false;
    // 50 samples a second, with divider 0 and mode 8, for mask 7 or 15.
    std::uint16_t rate = 50;
    return link_.SendConfig(rate, mask, 0, 8);
}

bool CQelPlatform::Start(const BringUp& b)
{
    const Outcome first = Attempt(b, false);
    // Done and Failed end here. Only BoardStreams leads to the stop and the second attempt.
    if (first != Outcome::BoardStreams)
        return first == Outcome::Done;
    // The board still streams a measurement that this link no longer reads (its bridge was unplugged and
    // plugged back mid-measurement): the data frames bury every answer until a command stops the stream.
    // The stop drains and purges what came; the next connection purges both queues again.
    link_.StopStreaming();
    return Attempt(b, true) == Outcome::Done;
}

CQelPlatform::Outcome CQelPlatform::Attempt(const BringUp& b, bool lastTry)
{
    // On the last try every failure is plain Failed, so Start never runs more than two attempts.
    const auto failed = [&] {
        return !lastTry && link_.AnswerMixedWithDataFrames() ? Outcome::BoardStreams : Outcome::Failed;
    };
    if (!ConnectWithRetry())
        return failed();
    if (b.readDevice && (!link_.ReadEeprom() || !link_.ReadDeviceInfo()))
        return failed();
    if (b.installCallbacks) {
        // The frame callback is always cleared. Only the finished and first-frame callbacks come
        // from the bring-up.
        link_.SetFrameCallback(nullptr);
        link_.SetFinishedCallback(b.finished);
        link_.SetFirstFrameCallback(b.firstFrame);
    }
    clock_.sleepMs(b.pauseMs);
    if (b.readParameters) {
        // When parametersDecide is false, a failed read is ignored and the steps go on, the pause
        // included. A BoardStreams outcome still ends the attempt so that Start can retry.
        if (!link_.ReadParameters(params_.Bytes())) {
            const Outcome outcome = failed();
            if (outcome == Outcome::BoardStreams || b.parametersDecide)
                return outcome;
        }
        clock_.sleepMs(b.pauseAfterReadMs);
    }
    if (b.configure && !ConfigureSampling())
        return failed();
    if (b.zero && !link_.Zero())
        return failed();
    if (b.start && !b.start())
        return failed();
    return Outcome::Done;
}

// ---- the process-wide object ----

namespace {

struct Environment {
    std::mutex mutex;
    std::unique_ptr<port::FtDriver> driver;
    port::SimBridge* simulator = nullptr;
    port::Clock* clock = nullptr;
    MainThreadHandoff* handoff = nullptr;
    std::unique_ptr<CQelPlatform> platform;
    bool made = false;
};

Environment& environment()
{
    static Environment env;
    return env;
}

} // namespace

void CQelPlatform::Configure(std::unique_ptr<port::FtDriver> driver, port::Clock* clock, MainThreadHandoff* handoff)
{
    Environment& env = environment();
    std::lock_guard<std::mutex> lock(env.mutex);
    if (env.platform)
        return; // too late: the object already runs on its driver
    // Before the first use, or after Shutdown (tests set the process up more than once): the next
    // GetInstance makes a new object on this driver.
    env.made = false;
    // Null unless the driver is a SimBridge. The pointer stays usable while env.driver owns that
    // driver.
    env.simulator = dynamic_cast<port::SimBridge*>(driver.get());
    env.driver = std::move(driver);
    env.clock = clock;
    env.handoff = handoff;
}

CQelPlatform* CQelPlatform::GetInstance()
{
    Environment& env = environment();
    std::lock_guard<std::mutex> lock(env.mutex);
    // made, not platform, decides here. After Shutdown platform is null but made stays true, so
    // GetInstance returns null until Configure clears made.
    if (!env.made) {
        if (!env.driver) {
            port::FtDriverChoice choice = port::chooseFtDriver(std::cerr);
            env.simulator = choice.simulator;
            env.driver = std::move(choice.driver);
        }
        // Without a configured clock or handover, the object gets the system clock and the default
        // queued handover.
        env.platform = std::make_unique<CQelPlatform>(*env.driver, env.clock ? *env.clock : port::systemClock(),
                                                      env.handoff ? *env.handoff : defaultMainThreadHandoff());
        env.made = true;
    }
    return env.platform.get();
}

port::SimBridge* CQelPlatform::Simulator()
{
    Environment& env = environment();
    std::lock_guard<std::mutex> lock(env.mutex);
    return env.simulator;
}

void CQelPlatform::Shutdown()
{
    Environment& env = environment();
    std::unique_ptr<CQelPlatform> platform;
    {
        std::lock_guard<std::mutex> lock(env.mutex);
        platform = std::move(env.platform);
    }
    // The object is destroyed outside the lock, so its teardown, which stops the reader thread,
    // does not hold the environment mutex.
    platform.reset();
}
