#pragma once
// The program's message boxes: a modal QMessageBox with an OK button. Installed by main().
#include "port/MessageBox.h"

namespace port {

class QtMessageSink final : public MessageSink {
public:
    void show(const QString& text, const QString& caption, MessageIcon icon) override;
};

} // namespace port
