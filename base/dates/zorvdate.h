#ifndef ZORVDATE_H
#define ZORVDATE_H

#include <cstdint>

#include <QDateTime>
#include <QString>

#include "zorvbaseexp.h"

class QDate;

// Date-times the system stores or exchanges are UTC; these helpers read
// them and show them in local time with the user's formats and locale.
namespace ZorvDate
{
enum Formats
{
    kFormatISO         = Qt::ISODate,  // 0x1
    kFormatFileName    = 0x000100,     // yyyyMMddhhmmss
    kFormatDateFull    = 0x000200,     // "DateFormat" setting
    kFormatDateShort   = 0x000400,     // "ShortDateFormat" setting
    kFormatTime        = 0x000800,     // "TimeFormat" setting
    kFormatAddYear     = 0x001000,     // " yyyy" unless the pattern has "yy"
    kFormatRelativeDay = 0x002000,     // Today, Yesterday, Tomorrow
    kFormatDatabase    = 0x004000,     // yyyy-MM-dd hh:mm:ss
    kFormatScreenshot  = 0x008000,     // yyyy-MM-ddThh-mm-ss.zzz
    kFormatForceUTC    = 0x100000,
    kFormatForceLocal  = 0x200000,
};

ZBASE_PUBLIC QDateTime current(bool stripped = false);
ZBASE_PUBLIC QString current_iso_string(bool stripped = false);
// Relabels as UTC without shifting the clock fields.
ZBASE_PUBLIC QDateTime as_utc(const QDateTime &dt);

ZBASE_PUBLIC QDateTime fromString(const QString &dtstr);
ZBASE_PUBLIC QDateTime fromString(const QString &dtstr, const QString &format);
ZBASE_PUBLIC QDateTime fromTime_t(uint32_t seconds);

ZBASE_PUBLIC QString toString(const QDateTime &datetime, uint32_t format);
ZBASE_PUBLIC QString toString(const QDate &date, uint32_t format);
} // namespace ZorvDate

#endif // ZORVDATE_H
