#pragma once
// The platform bring-up that every screen with a measurement runs (game controllers, weight
// measurement): connect (with one port cycle), EEPROM and device information, the screen's callbacks,
// a pause, the parameter memory, a pause, then configure, zero and start as asked. The cursor is the
// hourglass while it runs.
#include "training/TrainerDialogs.h"
#include "training/TrainerPlatform.h"

#include <QString>

#include <functional>

namespace port {
class Clock;
}

class PlatformBringUp {
public:
    static constexpr int kPauseMs = 500;
    static constexpr int kSampleRate = 50;

    // 50 samples a second with mask 7 (3 sensors) or 15 (4 sensors), divider 0, mode 8; any other
    // sensor count fails without sending anything.
    static bool ConfigureSampling(TrainerPlatform& platform);
    // The whole bring-up with the screen's own callbacks (step 3) and, when `start` is set, its measurement
    // start (step 9). On success the cursor is restored, on failure it becomes the default cursor.
    static bool Run(TrainerPlatform& platform, TrainerDialogs& dialogs, port::Clock& clock, bool configure, bool zero,
                    const std::function<void()>& installCallbacks, const std::function<bool()>& start);
    // "Last status: " + the link status by name + "\r\n" + the hex text of the last answer.
    static QString LinkFailureText(const TrainerPlatform& platform);
};
