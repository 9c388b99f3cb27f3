// Window geometry from the screen: the program's own "maximised" within each window's limits, and the
// dialogs' placement on the desktop.
#include "port/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// fitWindow clamps the screen size between the window's minimum and maximum, then centres the
// result on the screen. For full HD, the main window is 1366 wide at x = (1920 - 1366) / 2 = 277
// and 1024 high at y = (1080 - 1024) / 2 = 28. On a second screen starting at 1280, x becomes
// 1557. Below the minimum, the window overhangs evenly: (1200 - 1264) / 2 = -32 and (900 - 988) /
// 2 = -44.
TEST(WindowPlacement, FitWindowTable)
{
    const QSize mainMin(1264, 768), mainMax(1366, 1024);  // the main window's limits
    const QSize gameMin(1264, 988), gameMax(1280, 1024);  // a game window's limits
    struct Case {
        const char* name;
        QRect screen;  // in device-independent pixels (after the interface scale)
        QSize minimum, maximum;
        QRect expected;
    };
    const Case cases[] = {
        {"main, design screen", {0, 0, 1280, 1024}, mainMin, mainMax, {0, 0, 1280, 1024}},
        {"main, full HD: largest size, centred", {0, 0, 1920, 1080}, mainMin, mainMax, {277, 28, 1366, 1024}},
        {"main, 1366x768 scaled by 0.75", {0, 0, 1821, 1024}, mainMin, mainMax, {227, 0, 1366, 1024}},
        {"main, a low screen within the limits", {0, 0, 1300, 800}, mainMin, mainMax, {0, 0, 1300, 800}},
        {"main, second screen to the right", {1280, 0, 1920, 1080}, mainMin, mainMax, {1557, 28, 1366, 1024}},
        {"game, design screen", {0, 0, 1280, 1024}, gameMin, gameMax, {0, 0, 1280, 1024}},
        {"game, 1366x768 scaled by 0.75", {0, 0, 1821, 1024}, gameMin, gameMax, {270, 0, 1280, 1024}},
        {"game, full HD", {0, 0, 1920, 1080}, gameMin, gameMax, {320, 28, 1280, 1024}},
        {"game, screen below the minimum: overhangs evenly", {0, 0, 1200, 900}, gameMin, gameMax,
         {-32, -44, 1264, 988}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port::fitWindow(c.screen, c.minimum, c.maximum), c.expected);
    }
}

// A desktop more than twice as wide as it is high counts as two screens. The window is centred
// horizontally in the right half and kept at the given top: 1280 + (1280 - 300) / 2 = 1770.
// Otherwise the window is centred on the whole desktop, e.g. (1280 - 300) / 2 = 490 and (1024 -
// 200) / 2 = 412. An exact 2:1 desktop is still centred, at x = 874.
TEST(WindowPlacement, PlaceWindowTable)
{
    struct Case {
        const char* name;
        QRect desktop;
        QSize window;
        int top;
        QPoint expected;
    };
    const Case cases[] = {
        {"one screen: centred", {0, 0, 1280, 1024}, {300, 200}, 7, {490, 412}},
        {"two screens side by side: right half, top kept", {0, 0, 2560, 1024}, {300, 200}, 7, {1770, 7}},
        {"exactly twice as wide: centred", {0, 0, 2048, 1024}, {300, 200}, 7, {874, 412}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port::placeWindow(c.desktop, c.window, c.top), c.expected);
    }
}

} // namespace
