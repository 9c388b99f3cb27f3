/*
 * Answers whether Control is held by asking Qt for the current keyboard modifiers, through one
 * function-local probe that every caller shares.
 */
#include "port/CtrlKeyProbe.h"

#include <QGuiApplication>

namespace port {

namespace {

class QtCtrlKeyProbe final : public CtrlKeyProbe {
public:
    bool IsCtrlDown() const override
    {
        // Outside a GUI application Qt has no keyboard state to ask, so the probe reports the key
        // as up.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    }
};

} // namespace

CtrlKeyProbe& qtCtrlKeyProbe()
{
    static QtCtrlKeyProbe probe;
    return probe;
}

} // namespace port
