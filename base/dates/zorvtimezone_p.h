#ifndef ZORVTIMEZONE_P_H
#define ZORVTIMEZONE_P_H

class QDate;
class QDateTime;
class QTime;

namespace ZorvTZ
{
// The local calendar date and clock time of an instant, from the zone kept
// in memory: no look-up of the zone file per call, unlike a conversion
// through QDateTime. False when the instant is outside what the C library
// can convert; the caller then converts through QDateTime.
bool localFields(const QDateTime &dt, QDate &date, QTime &time);
} // namespace ZorvTZ

#endif // ZORVTIMEZONE_P_H
