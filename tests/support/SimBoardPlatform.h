#pragma once
// The platform link of a game over the simulated board's parameter memory and load model (no reader
// thread: the newest sample is what the board reports for its load). A test stands the person with a
// force and a centre of pressure and steps the scan loop with its manual timers.
#include "port/SimBoard.h"
#include "tests/support/TrainerFakes.h"

namespace testsupport {

class SimBoardPlatform : public FakeTrainerPlatform {
public:
    explicit SimBoardPlatform(CallLog* log = nullptr) : FakeTrainerPlatform(log)
    {
        const auto sim = port::SimBoard::defaultSensors(4);
        sensorCount = loadedSensorCount = int(sim.size());
        for (std::size_t i = 0; i < sim.size(); ++i)
            sensors[i] = {sim[i].x, sim[i].y, sim[i].gain, sim[i].zero};
        loadedSensors = sensors;
    }
    void stand(double forceN, double x, double y)
    {
        board.setLoad(forceN, x, y);
        const auto values = board.rawValues(0);
        for (int i = 0; i < 4; ++i)
            raw[std::size_t(i)] = values[std::size_t(i)];
        hasSample = true;
    }
    port::SimBoard board;
};

} // namespace testsupport
