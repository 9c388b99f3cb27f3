#pragma once
// Whether the screen holds the windows as laid out. The windows are laid out for 1280 by 1024 and are not
// scaled; the game windows need at least 1264 by 988. On a screen too small for that (1366 by 768 is a
// common touch monitor) the whole picture has to be scaled down uniformly until 1280 by 1024 fits. Qt's
// own device-independent scale factor cannot do it on Qt 6.4: its painter scales by a device pixel ratio
// of at least 1 (up, never down), so at 0.75 the windows shrink to the scaled size while everything in
// them is painted at full size, each child at its unscaled place, and cut off. The X server can (RandR's
// scale-from), so the program names the setting on the console.
#include <QSize>

#include <string>

namespace port {

// 1 on a screen that holds the windows as designed (at least 1264 wide and 1024 high, or an unknown
// size); otherwise the largest factor at which 1280 by 1024 fits the screen's pixels.
double interfaceScale(const QSize& screenPixels);

// The console line on the screen: its size, and on a screen too small for the windows the X server
// setting that scales the whole screen uniformly (the logical size the server must present).
std::string describeScreen(const QSize& screenPixels);

} // namespace port
