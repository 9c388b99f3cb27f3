#pragma once
// Whether the Control key is held right now (a card inserted while it is held is not read). The program
// asks the keyboard through Qt; tests inject a probe of their own.
namespace port {

class CtrlKeyProbe {
public:
    virtual ~CtrlKeyProbe() = default;
    // Main thread only.
    virtual bool IsCtrlDown() const = 0;
};

// The keyboard as Qt sees it (QGuiApplication::queryKeyboardModifiers); false without a GUI application.
CtrlKeyProbe& qtCtrlKeyProbe();

} // namespace port
