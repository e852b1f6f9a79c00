#ifndef ZORV_TEST_UTCTIME_H
#define ZORV_TEST_UTCTIME_H

#include <QDateTime>

// An ISO date-time text read as UTC, as the records hold their times.
inline QDateTime Utc(const char *iso)
{
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

#endif // ZORV_TEST_UTCTIME_H
