#include "port/QtMessageSink.h"

#include "port/MainThreadInvoker.h"

#include <QApplication>
#include <QMessageBox>

namespace port {

void QtMessageSink::show(const QString& text, const QString& caption, MessageIcon icon)
{
    // A window belongs to the main thread: work running beside the event loop shows its message there.
    MainThreadInvoker& invoker = MainThreadInvoker::instance();
    if (!invoker.isMainThread()) {
        invoker.invoke([&] { show(text, caption, icon); });
        return;
    }
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Error: boxIcon = QMessageBox::Critical; break;
    case MessageIcon::Warning: boxIcon = QMessageBox::Warning; break;
    case MessageIcon::Information: boxIcon = QMessageBox::Information; break;
    case MessageIcon::None: break;
    }
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowFlag(Qt::WindowStaysOnTopHint); // the main window is always on top
    box.exec();
}

} // namespace port
