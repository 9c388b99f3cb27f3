#pragma once
// Where the data store reports engine errors that the user should see (a failed statement, with the
// engine's own text). The program installs a handler that shows a message box; the default handler
// writes the text to standard error. Controllers never include QtWidgets.
#include <QString>

#include <functional>

using DataErrorHandler = std::function<void(const QString& text)>;

void ReportDataError(const QString& text);

// Installs a handler (an empty one restores the default) and answers the previous one.
DataErrorHandler SetDataErrorHandler(DataErrorHandler handler);
