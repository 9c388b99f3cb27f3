// The mouse pointer as the person on the simulated platform: screen centre = platform centre, the screen's
// edges = the sensor square, up = forward; a pointer beyond the screen is held at the edge.
#include "app/SimulatedPerson.h"

#include <gtest/gtest.h>

TEST(SimulatedPerson, PointerToLoadTable)
{
    struct Case {
        QPoint pointer;
        QRect screen;
        double x;
        double y;
    };
    const QRect screen(0, 0, 1280, 1024);
    const Case cases[] = {
        {{640, 512}, screen, 0, 0},
        {{1280, 512}, screen, 200, 0},
        {{0, 512}, screen, -200, 0},
        {{640, 0}, screen, 0, 200},
        {{640, 1024}, screen, 0, -200},
        {{960, 256}, screen, 100, 100},
        {{5000, -5000}, screen, 200, 200},
        {{1920 + 640, 512}, QRect(1920, 0, 1280, 1024), 0, 0}, // a second screen to the right
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x() << "," << c.pointer.y());
        const SimulatedLoad load = LoadFromPointer(c.pointer, c.screen);
        EXPECT_DOUBLE_EQ(load.forceN, kSimulatedPersonN);
        EXPECT_NEAR(load.xMm, c.x, 1e-9);
        EXPECT_NEAR(load.yMm, c.y, 1e-9);
    }
    const SimulatedLoad none = LoadFromPointer({3, 3}, QRect());
    EXPECT_EQ(none.xMm, 0.0);
    EXPECT_EQ(none.yMm, 0.0);
}
