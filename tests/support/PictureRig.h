#pragma once
// What a game window is built with for a picture that people look at: the program's dialogs over the
// English language file, the simulated board, a stepped clock with its timers and a message sink.
#include "tests/support/GameRig.h"
#include "tests/support/SimBoardPlatform.h"

#include "services/TextCtrl.h"
#include "training/forms/QtTrainerDialogs.h"

namespace testsupport {

struct PictureRig {
    PictureRig() { TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml")); }

    QtTrainerDialogs dialogs{[](const QString& window, const QString& key) {
        try {
            return TextCtrl::GetInstance().GetText(window, key);
        } catch (const TextCtrlError&) {
            return QString();
        }
    }};
    SimBoardPlatform platform;
    ManualClock clock;
    ManualTimerFactory timers{&clock};
    RecordingMessageSink messages;
    TrainerEnvironment env = TestEnvironment(platform, dialogs, nullptr, timers, clock, messages);
};

} // namespace testsupport
