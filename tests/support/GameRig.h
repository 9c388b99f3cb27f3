#pragma once
// The world a game controller runs in during a test: a platform link (scripted, or the simulated board),
// recording dialogs, a card in the reader, a stepped clock with its timers, a message sink, and the
// environment that wires them with the command line "kelvo".
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"

#include "data/CQelPerson.h"

#include <algorithm>
#include <memory>
#include <string>

namespace testsupport {

inline TrainerEnvironment TestEnvironment(TrainerPlatform& platform, TrainerDialogs& dialogs, CardStatusSource* card,
                                          ManualTimerFactory& timers, ManualClock& clock, port::MessageSink& messages)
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
inline std::shared_ptr<const CQelPerson> TestPerson(const char* first, const char* last)
{
    auto p = std::make_shared<CQelPerson>();
    p->SetFirstName(QString::fromLatin1(first));
    p->SetLastName(QString::fromLatin1(last));
    p->SetID(7);
    return p;
}

template <class Platform = FakeTrainerPlatform>
struct GameRig {
    CallLog log;
    Platform platform{&log};
    RecordingDialogs dialogs{&log};
    FixedCardStatus card;
    ManualClock clock;
    ManualTimerFactory timers{&clock};
    RecordingMessageSink messages;
    TrainerEnvironment env = TestEnvironment(platform, dialogs, &card, timers, clock, messages);

    int count(const char* what) const { return int(std::count(log.begin(), log.end(), std::string(what))); }
};

} // namespace testsupport
