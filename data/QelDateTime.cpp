/*
 * Converts local date-times to and from the shared file's number: whole days since 1899-12-30 plus
 * the time of day as a fraction of a day.
 */
#include "data/QelDateTime.h"

#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}

double QelToDateTime(const QDateTime& local)
{
    const QDateTime l = local.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(l.date()));
    const double fraction = l.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction counts away from zero, as the platform's date-time values do.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime QelFromDateTime(double value)
{
    // The fraction's magnitude is the time of day whatever the sign: -1.25 gives 1899-12-29 at
    // 0.25 × 86400000 = 21600000 ms, which is 06:00.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    const QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    const int ms = static_cast<int>(std::llround(fraction * kMsPerDay));
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

double QelNow(const port::Clock& clock)
{
    return QelToDateTime(clock.wallNow());
}
