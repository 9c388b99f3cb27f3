#include "port/InterfaceScale.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <vector>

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

double applyInterfaceScale(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    double factor = 1.0;
    {
        // QGuiApplication may rearrange the arguments it is given: give it copies.
        std::vector<QByteArray> copies(argv, argv + argc);
        std::vector<char*> args;
        for (QByteArray& a : copies)
            args.push_back(a.data());
        args.push_back(nullptr);
        int count = argc;
        QGuiApplication probe(count, args.data());
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            factor = interfaceScale(screen->geometry().size() * screen->devicePixelRatio());
    }
    if (factor != 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 8));
    return factor;
}

} // namespace port
