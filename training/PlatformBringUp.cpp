/*
 * Wraps the platform's bring-up in cursor changes and builds the link failure text from the
 * platform's last status and reply.
 */
#include "training/PlatformBringUp.h"

bool PlatformBringUp::Run(TrainerPlatform& platform, TrainerDialogs& dialogs, bool configure, bool zero,
                          std::function<bool()> start, std::function<void()> finished)
{
    dialogs.SetCursor(TrainerDialogs::Cursor::Busy);
    // The start and finished callbacks are moved into the platform's sequence, and the cursor
    // stays busy until it returns.
    const bool ok = platform.BringUp(configure, zero, std::move(start), std::move(finished));
    dialogs.SetCursor(ok ? TrainerDialogs::Cursor::Restore : TrainerDialogs::Cursor::Default);
    return ok;
}

QString PlatformBringUp::LinkFailureText(const TrainerPlatform& platform)
{
    return LinkFailureText(platform.GetLastStatus(), platform.GetLastReplyText());
}

QString PlatformBringUp::LinkFailureText(int status, const QString& lastReply)
{
    return QStringLiteral("Last status: ") + LinkStatusText(status) + QStringLiteral("\r\n") + lastReply;
}
