#pragma once
// The process-wide platform object on the simulated board (stepped clock, queued main-thread handover), for
// tests that run controllers over the real platform path. It is set up on the first call, which must come
// before anything else asks for the platform object, and is never destroyed: the simulated bridge listens
// to the clock until the process ends. An executable that uses it shuts the platform object down at its end
// (PlatformShutdown).
#include "platform/CQelPlatform.h"
#include "platform/MainThreadHandoff.h"
#include "port/SimBridge.h"
#include "port/SteppedClock.h"
#include "tests/support/BoardFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

struct SimBoardWorld {
    SimBoardWorld()
    {
        auto bridge = std::make_unique<port::SimBridge>(clock);
        sim = bridge.get();
        sim->withBoard([](port::SimBoard& b) { b.setMemory(boardMemory(4)); });
        CQelPlatform::Configure(std::move(bridge), &clock, &handoff);
    }
    port::SteppedClock clock{1000};
    QueuedHandoff handoff;
    port::SimBridge* sim = nullptr;
};

inline SimBoardWorld& simBoardWorld()
{
    static SimBoardWorld* w = new SimBoardWorld;
    return *w;
}

// Ends the platform object and its reader thread once the tests have run (before QApplication goes).
class PlatformShutdown : public ::testing::Environment {
public:
    void TearDown() override { CQelPlatform::Shutdown(); }
};

} // namespace testsupport
