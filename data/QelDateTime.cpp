#include "data/QelDateTime.h"

#include "port/DateTime.h"

double QelToDateTime(const QDateTime& local) { return port::toDateTimeValue(local); }

QDateTime QelFromDateTime(double days) { return port::fromDateTimeValue(days); }

double QelNow(const port::Clock& clock) { return port::nowValue(clock); }
