#pragma once
// What a game controller test wires a controller to: the scripted platform, recording dialogs and
// message sink, a card status, a manual clock and timers, all sharing one call log, and the
// environment that points at them (the command line is the program name alone).
#include "data/CQelPerson.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ManualTimer.h"
#include "tests/support/RecordingMessageSink.h"
#include "tests/support/TrainerFakes.h"

#include <algorithm>
#include <memory>

namespace testsupport {

struct TrainerTestBed {
    TrainerTestBed() : timers(&clock)
    {
        env.platform = &platform;
        env.dialogs = &dialogs;
        env.card = &card;
        env.timers = &timers;
        env.clock = &clock;
        env.messages = &messages;
        env.arguments = QStringList{QStringLiteral("kelvo")};
    }

    // How often `what` stands in the call log.
    int logged(const char* what) const { return int(std::count(log.begin(), log.end(), std::string(what))); }

    CallLog log;
    FakeTrainerPlatform platform{&log};
    RecordingDialogs dialogs{&log};
    FixedCardStatus card;
    ManualClock clock;
    ManualTimerFactory timers;
    RecordingMessageSink messages;
    TrainerEnvironment env;
};

// A person with a name and ID 7.
inline std::shared_ptr<const CQelPerson> namedPerson(const char* first, const char* last)
{
    auto p = std::make_shared<CQelPerson>();
    p->SetFirstName(QString::fromLatin1(first));
    p->SetLastName(QString::fromLatin1(last));
    p->SetID(7);
    return p;
}

} // namespace testsupport
