#pragma once
// The platform bring-up that every screen with a measurement runs (game controllers, weight
// measurement): the platform object's own sequence (connect with one port cycle, EEPROM and device
// information, the screen's finished callback, the parameter memory, then configure, zero and start as
// asked), with the hourglass cursor while it runs.
#include "training/TrainerDialogs.h"
#include "training/TrainerPlatform.h"

#include <QString>

#include <functional>

class PlatformBringUp {
public:
    // On success the cursor is restored, on failure it becomes the default cursor.
    static bool Run(TrainerPlatform& platform, TrainerDialogs& dialogs, bool configure, bool zero,
                    std::function<bool()> start, std::function<void()> finished);
    // "Last status: " + the link status by name + "\r\n" + the hex text of the last answer.
    static QString LinkFailureText(const TrainerPlatform& platform);
    static QString LinkFailureText(int status, const QString& lastReply);
};
