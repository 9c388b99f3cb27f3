#pragma once
// Message boxes of the program (the platform's MessageBox / ShowMessage). Controllers report through the
// process-wide sink; the program installs QtMessageSink (port/QtMessageSink.h) at start-up, tests install
// a recorder (tests/support/RecordingMessageSink.h). Without an installed sink the text goes to stderr,
// so a headless run never blocks in a modal box.
#include <QString>

namespace port {

// The application title: the caption of every message box of the program.
inline constexpr const char* kApplicationTitle = "Kelvo";

enum class MessageIcon { None, Error, Warning, Information };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Shows the message and returns when the user has confirmed it (OK button).
    virtual void show(const QString& text, const QString& caption, MessageIcon icon) = 0;
};

// The installed sink, else one that writes to stderr.
MessageSink& messageSink();
// Installs a sink (borrowed; nullptr: the stderr sink). Answers the previous one. Main thread only.
MessageSink* setMessageSink(MessageSink* sink);

// The usual error box: the text, the application title as caption, the error icon.
void showErrorBox(const QString& text, MessageSink* sink = nullptr);
// A plain message without icon, captioned with the application title.
void showPlainMessage(const QString& text, MessageSink* sink = nullptr);

} // namespace port
