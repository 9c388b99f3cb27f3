#include "training/PlatformBringUp.h"

#include "port/Clock.h"

bool PlatformBringUp::ConfigureSampling(TrainerPlatform& platform)
{
    std::uint8_t mask = 0;
    switch (platform.SensorCount()) {
    case 3: mask = 7; break;
    case 4: mask = 15; break;
    default: return false;
    }
    return platform.SendConfig(kSampleRate, mask, 0, 8);
}

bool PlatformBringUp::Run(TrainerPlatform& platform, TrainerDialogs& dialogs, port::Clock& clock, bool configure,
                          bool zero, const std::function<void()>& installCallbacks, const std::function<bool()>& start)
{
    dialogs.SetCursor(TrainerDialogs::Cursor::Busy);
    const bool ok = [&] {
        if (!platform.Connect()) {
            if (!platform.CyclePort() || !platform.Connect())
                return false;
        }
        if (!platform.ReadEeprom() || !platform.ReadDeviceInfo())
            return false;
        if (installCallbacks)
            installCallbacks();
        clock.sleepMs(kPauseMs);
        if (!platform.ReadParameters())
            return false;
        clock.sleepMs(kPauseMs);
        if (configure && !ConfigureSampling(platform))
            return false;
        if (zero && !platform.Zero())
            return false;
        if (start && !start())
            return false;
        return true;
    }();
    dialogs.SetCursor(ok ? TrainerDialogs::Cursor::Restore : TrainerDialogs::Cursor::Default);
    return ok;
}

QString PlatformBringUp::LinkFailureText(const TrainerPlatform& platform)
{
    return QStringLiteral("Last status: ") + LinkStatusText(platform.GetLastStatus()) + QStringLiteral("\r\n") +
           platform.GetLastReplyText();
}
