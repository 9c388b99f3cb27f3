#include "port/InterfaceScale.h"

#include <algorithm>
#include <cmath>

namespace port {

namespace {
constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 1024;
constexpr int kNarrowestWindow = 1264;  // the main and the game windows may be this narrow
} // namespace

double interfaceScale(const QSize& screenPixels)
{
    if (screenPixels.width() <= 0 || screenPixels.height() <= 0)
        return 1.0;
    if (screenPixels.width() >= kNarrowestWindow && screenPixels.height() >= kDesignHeight)
        return 1.0;
    return std::min({1.0, double(screenPixels.width()) / kDesignWidth, double(screenPixels.height()) / kDesignHeight});
}

std::string describeScreen(const QSize& screenPixels)
{
    const std::string size = std::to_string(screenPixels.width()) + "x" + std::to_string(screenPixels.height());
    const double factor = interfaceScale(screenPixels);
    if (factor >= 1.0)
        return "Kelvo: screen " + size;
    // The logical screen that, shown on these pixels, gives every window its designed size.
    const int width = int(std::ceil(screenPixels.width() / factor));
    const int height = int(std::ceil(screenPixels.height() / factor));
    return "Kelvo: screen " + size + " is too small for the 1280x1024 windows (the games need 988 pixels of"
           " height); let the X server scale it, e.g. xrandr --output <name> --scale-from " +
           std::to_string(width) + "x" + std::to_string(height);
}

} // namespace port
