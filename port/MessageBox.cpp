/*
 * Routes the program's messages to one process-wide sink. g_sink holds a borrowed pointer set by
 * setMessageSink, and messageSink() falls back to a stderr writer while none is set. The two show
 * helpers use an explicit sink when one is given, otherwise the process-wide one, and caption the
 * message with kApplicationTitle.
 */
#include "port/MessageBox.h"

#include <cstdio>

namespace port {

namespace {

class StderrSink final : public MessageSink {
public:
    void show(const QString& text, const QString& caption, MessageIcon) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    }
};

MessageSink* g_sink = nullptr;

} // namespace

MessageSink& messageSink()
{
    static StderrSink fallback;
    return g_sink ? *g_sink : fallback;
}

MessageSink* setMessageSink(MessageSink* sink)
{
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void showErrorBox(const QString& text, MessageSink* sink)
{
    (sink ? *sink : messageSink()).show(text, QString::fromLatin1(kApplicationTitle), MessageIcon::Error);
}

void showPlainMessage(const QString& text, MessageSink* sink)
{
    (sink ? *sink : messageSink()).show(text, QString::fromLatin1(kApplicationTitle), MessageIcon::None);
}

} // namespace port
