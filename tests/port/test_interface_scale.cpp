// The interface scale chosen from the screen: none where the windows fit as designed, else the largest
// uniform factor at which 1280 by 1024 fits; and the console line that names the X server's setting.
#include "port/InterfaceScale.h"

#include <gtest/gtest.h>

namespace {

// A factor of 1 means no scaling; otherwise the cases expect the smaller of width/1280 and
// height/1024, e.g. 1024 by 768 gives min(0.8, 0.75) = 0.75 and portrait 1024 by 1280 gives
// min(0.8, 1.25) = 0.8.
TEST(InterfaceScale, ScreenSizeInFactorOut)
{
    struct Case {
        const char* name;
        QSize screen;
        double factor;
    };
    // Widths from 1264 up stay at 1.0 while a height of 1023 already scales, so the two limits
    // differ; a 0 by 0 screen is left unscaled.
    const Case cases[] = {
        {"the design size", {1280, 1024}, 1.0},
        {"full HD: larger, not scaled", {1920, 1080}, 1.0},
        {"1920 by 1200", {1920, 1200}, 1.0},
        {"the narrowest width the windows allow", {1264, 1024}, 1.0},
        {"common touch monitor", {1366, 768}, 0.75},
        {"1024 by 768", {1024, 768}, 0.75},
        {"wide but low", {1600, 900}, 900.0 / 1024},
        {"narrower than the windows allow", {1200, 1024}, 1200.0 / 1280},
        {"portrait", {1024, 1280}, 0.8},
        {"small", {800, 600}, 600.0 / 1024},
        {"one pixel too low", {1280, 1023}, 1023.0 / 1024},
        {"unknown size", {0, 0}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double factor = port::interfaceScale(c.screen);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so quotients such as 900.0 / 1024
        // match.
        EXPECT_DOUBLE_EQ(factor, c.factor);
        // Scaled, the designed 1280 by 1024 fits the screen.
        if (factor < 1.0) {
            // The 1e-9 slack absorbs rounding in the product, e.g. 1280 * (1200.0 / 1280) may land
            // a hair above 1200.
            EXPECT_LE(1280 * factor, c.screen.width() + 1e-9);
            EXPECT_LE(1024 * factor, c.screen.height() + 1e-9);
        }
    }
}

// The suggested --scale-from width stretches the screen's aspect ratio to 1024 rows and rounds up:
// 1366 * 1024 / 768 = 1821.3 gives 1822, and 1024 * 1024 / 768 = 1365.3 gives 1366.
TEST(InterfaceScale, TheConsoleLineNamesTheScreenAndTheServersScaling)
{
    struct Case {
        QSize screen;
        std::string expected;
    };
    const Case cases[] = {
        {{1280, 1024}, "Kelvo: screen 1280x1024"},
        {{1920, 1080}, "Kelvo: screen 1920x1080"},
        {{1366, 768}, "Kelvo: screen 1366x768 is too small for the 1280x1024 windows (the games need 988 pixels of"
                      " height); let the X server scale it, e.g. xrandr --output <name> --scale-from 1822x1024"},
        {{1024, 768}, "Kelvo: screen 1024x768 is too small for the 1280x1024 windows (the games need 988 pixels of"
                      " height); let the X server scale it, e.g. xrandr --output <name> --scale-from 1366x1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(port::describeScreen(c.screen), c.expected);
    }
}

} // namespace
