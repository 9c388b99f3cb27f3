/*
 * Sends data-store error texts to the one installed handler, or to standard error when none is
 * set; a mutex guards that shared slot.
 */
#include "data/DataErrorReporter.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;

DataErrorHandler& handlerSlot()
{
    static DataErrorHandler handler;
    return handler;
}

void printToStandardError(const QString& text)
{
    std::fprintf(stderr, "Kelvo: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

void ReportDataError(const QString& text)
{
    // The handler is copied under the lock and called after it is released, so a handler that
    // reports again or installs another does not deadlock.
    DataErrorHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = handlerSlot();
    }
    if (handler)
        handler(text);
    else
        printToStandardError(text);
}

DataErrorHandler SetDataErrorHandler(DataErrorHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    DataErrorHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}
