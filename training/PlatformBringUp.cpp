#include "training/PlatformBringUp.h"

bool PlatformBringUp::Run(TrainerPlatform& platform, TrainerDialogs& dialogs, bool configure, bool zero,
                          std::function<bool()> start, std::function<void()> finished)
{
    dialogs.SetCursor(TrainerDialogs::Cursor::Busy);
    const bool ok = platform.BringUp(configure, zero, std::move(start), std::move(finished));
    dialogs.SetCursor(ok ? TrainerDialogs::Cursor::Restore : TrainerDialogs::Cursor::Default);
    return ok;
}

QString PlatformBringUp::LinkFailureText(const TrainerPlatform& platform)
{
    return QStringLiteral("Last status: ") + LinkStatusText(platform.GetLastStatus()) + QStringLiteral("\r\n") +
           platform.GetLastReplyText();
}
