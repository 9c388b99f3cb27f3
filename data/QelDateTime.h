#pragma once
// Date-times of the shared database file: days since 1899-12-30 00:00 local time as a double, the
// fraction being the time of day (the sibling programs store them so).
#include "port/Clock.h"

#include <QDateTime>

double QelToDateTime(const QDateTime& local);
QDateTime QelFromDateTime(double days);
// The current local date-time from the given clock.
double QelNow(const port::Clock& clock = port::systemClock());
