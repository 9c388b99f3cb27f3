#pragma once
// The one uniform scale of the whole interface (Qt's device-independent scale factor), chosen from the
// screen before the application object exists. The windows are laid out for 1280 by 1024 and are not
// scaled; the game windows need at least 1264 by 988. On a screen too small for that (1366 by 768 is a
// common touch monitor) no game could be played, so there, and only there, everything is scaled down
// uniformly until the designed 1280 by 1024 fits. main() applies it; the windows never see it.
#include <QByteArray>
#include <QSize>

namespace port {

// 1 on a screen that holds the windows as designed (at least 1264 wide and 1024 high, or an unknown
// size); otherwise the largest factor at which 1280 by 1024 fits the screen's pixels.
double interfaceScale(const QSize& screenPixels);

// Sets QT_SCALE_FACTOR for the QApplication about to be created, unless the user set it. A short-lived
// QGuiApplication on a copy of the arguments measures the primary screen first (argv must stay unchanged
// for the real application). Answers the factor in force.
double applyInterfaceScale(int argc, char** argv);

} // namespace port
