/*
 * Converts between Qt dates and day counts from 1899-12-30. The time of day is kept as a fraction
 * whose size always counts forward from midnight, so for negative days it is subtracted rather
 * than added.
 */
#include "port/DateTime.h"

#include <cmath>

namespace port {

namespace {

const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
constexpr double kMsPerDay = 86400000.0;

} // namespace

double toDateValue(const QDate& date) { return double(date.toJulianDay() - kEpochJulianDay); }

double toDateTimeValue(const QDateTime& local)
{
    const QDateTime t = local.toLocalTime();
    const double days = toDateValue(t.date());
    const double frac = t.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction is subtracted: 1899-12-29 06:00 gives days -1 and frac 0.25,
    // so -1.25.
    return days >= 0 ? days + frac : days - frac;
}

QDate dateOfValue(double days)
{
    // Values that are not finite or are very large are rejected before any Julian-day arithmetic;
    // the year check below sets the real range.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDate();
    // trunc rounds toward zero, so -1.25 gives day -1, 1899-12-29, the same date toDateTimeValue
    // started from.
    const QDate d = QDate::fromJulianDay(kEpochJulianDay + qint64(std::trunc(days)));
    if (d.year() < 1 || d.year() > 9999)
        return QDate();
    return d;
}

QDateTime fromDateTimeValue(double days)
{
    QDate date = dateOfValue(days);
    if (!date.isValid())
        return QDateTime();
    // The size of the fraction, whatever the sign: for -1.25 it is 0.25 of a day, 21600000 ms,
    // which is 06:00.
    qint64 ms = qint64(std::llround(std::fabs(days - std::trunc(days)) * kMsPerDay));
    if (ms >= qint64(kMsPerDay)) { // rounding reached the next midnight
        date = date.addDays(1);
        ms = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::LocalTime);
}

double nowValue(const Clock& clock) { return toDateTimeValue(clock.wallNow()); }

} // namespace port
