#pragma once
// The surroundings of a game controller in a test: its environment wired to test doubles, and the
// program's own texts for pictures that people look at.
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"

#include "data/CQelPerson.h"
#include "services/TextCtrl.h"
#include "training/CQelBBaseTrainerCtrl.h"
#include "training/forms/QtTrainerDialogs.h"

#include <memory>

namespace testsupport {

// A controller environment on manual timers and clock, recording its message boxes, with the program
// name as the only command-line argument.
inline TrainerEnvironment testEnvironment(TrainerPlatform& platform, TrainerDialogs& dialogs, ManualTimerFactory& timers,
                                          ManualClock& clock, RecordingMessageSink& messages,
                                          CardStatusSource* card = nullptr)
{
    TrainerEnvironment env;
    env.platform = &platform;
    env.dialogs = &dialogs;
    env.card = card;
    env.timers = &timers;
    env.clock = &clock;
    env.messages = &messages;
    env.arguments = QStringList{QStringLiteral("kelvo")};
    return env;
}

// A person with a name and the ID 7, as the database would hand one to a game.
inline std::shared_ptr<const CQelPerson> testPerson(const char* first, const char* last)
{
    auto p = std::make_shared<CQelPerson>();
    p->SetFirstName(QString::fromLatin1(first));
    p->SetLastName(QString::fromLatin1(last));
    p->SetID(7);
    return p;
}

// The texts of Languages/English.xml (loaded from the test's working folder, the runnable folder); a
// missing window or key answers an empty text.
inline QtTrainerDialogs::Translator englishTexts()
{
    TextCtrl::GetInstance().Load(QStringLiteral("Languages/English.xml"));
    return [](const QString& window, const QString& key) {
        try {
            return TextCtrl::GetInstance().GetText(window, key);
        } catch (const TextCtrlError&) {
            return QString();
        }
    };
}

} // namespace testsupport
