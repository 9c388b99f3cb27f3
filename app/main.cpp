// Kelvo: the program. Creates the main window (which creates the application controller) and the error
// window, runs the message loop, and shuts down the card thread, the windows with the controller and the
// platform's reader thread before the application object ends, whichever way the loop ended.
#include "card/CardControl.h"
#include "platform/CQelPlatform.h"
#include "port/DialogStacking.h"
#include "port/InterfaceScale.h"
#include "port/MessageBox.h"
#include "port/QtMessageSink.h"
#include "port/SimBridge.h"
#include "app/SimulatedPerson.h"
#include "services/TextCtrl.h"
#include "services/forms/TErrorFrm.h"
#include "app/forms/TMainForm.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QTimer>

#include <exception>
#include <iostream>
#include <memory>

namespace {

constexpr int kPointerPollMs = 20;

// With the simulated board, the mouse pointer is the person on the platform.
void SteerSimulatedPerson()
{
    port::SimBridge* simulator = CQelPlatform::Simulator();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!simulator || !screen)
        return;
    const SimulatedLoad load = LoadFromPointer(QCursor::pos(), screen->geometry());
    simulator->setLoad(load.forceN, load.xMm, load.yMm);
}

void ShutDown(std::unique_ptr<TMainForm>& mainForm)
{
    CardControl::Shutdown();    // the card thread and its observers' windows
    mainForm.reset();           // the controller's teardown (sound thread, settings, data manager), ErrorFrm
    CQelPlatform::Shutdown();   // the platform's reader thread
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        std::cerr << port::describeScreen(screen->geometry().size() * screen->devicePixelRatio()) << std::endl;
    port::DialogStacking dialogStacking;
    app.installEventFilter(&dialogStacking);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvo"));
    port::QtMessageSink messageSink;
    port::setMessageSink(&messageSink);

    std::unique_ptr<TMainForm> mainForm;
    int status = 0;
    try {
        mainForm = std::make_unique<TMainForm>();
        ErrorFrm = new TErrorFrm(mainForm.get()); // owned by the main window
        QTimer steering;
        QObject::connect(&steering, &QTimer::timeout, &steering, &SteerSimulatedPerson);
        steering.start(kPointerPollMs);
        mainForm->show();
        status = app.exec();
    } catch (const TextCtrlError& e) {
        port::showErrorBox(e.message());
    } catch (const std::exception& e) {
        port::showErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        port::showErrorBox(QString());
    }
    ShutDown(mainForm);
    port::setMessageSink(nullptr);
    return status;
}
