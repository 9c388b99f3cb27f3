#include "data/DataErrorReporter.h"

#include "port/MessageBox.h"

#include <mutex>

namespace {

std::mutex g_mutex;

DataErrorHandler& handlerSlot()
{
    static DataErrorHandler handler;
    return handler;
}

} // namespace

void ReportDataError(const QString& text)
{
    DataErrorHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = handlerSlot();
    }
    if (handler)
        handler(text);
    else
        port::showErrorBox(text);
}

DataErrorHandler SetDataErrorHandler(DataErrorHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    DataErrorHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}
