#pragma once
// Date-times as the shared database and the card store them (the OLE date format of Windows): days since 1899-12-30 00:00 local time, the fraction
// being the time of day (for days before that date the fraction still counts forward from midnight:
// -1.25 is 1899-12-29 06:00).
#include "port/Clock.h"

#include <QDate>
#include <QDateTime>

namespace port {

// Local date-time to days; milliseconds are kept.
double toDateTimeValue(const QDateTime& local);
// Days to a local date-time, rounded to the millisecond; an invalid QDateTime for a value outside
// years 1..9999 or not a number.
QDateTime fromDateTimeValue(double days);

double toDateValue(const QDate& date); // whole days
QDate dateOfValue(double days);        // the date part

// The current local time as days, from an injectable clock.
double nowValue(const Clock& clock = systemClock());

} // namespace port
