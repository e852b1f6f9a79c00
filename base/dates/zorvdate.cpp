#include "dates/zorvdate.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include "dates/zorvtimezone_p.h"
#include "hooks/settingssource.h"

namespace ZorvDate
{

QDateTime current(bool stripped)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    if (stripped)
        now = now.addMSecs(-now.time().msec());
    return now;
}

QString current_iso_string(bool stripped)
{
    return current(stripped).toString(Qt::ISODate);
}

QDateTime as_utc(const QDateTime &dt)
{
    QDateTime utc(dt);
    utc.setTimeSpec(Qt::UTC);
    return utc;
}

QDateTime fromString(const QString &dtstr)
{
    QDateTime dt;
    if (dtstr.isEmpty())
        return as_utc(dt);

    if (!dtstr.contains('-') && dtstr.length() == 14)
    {
        // Read straight into UTC: as a local time, a clock value inside a
        // daylight-saving gap would be moved before it could be relabelled.
        QDate date = QDate::fromString(dtstr.left(8), "yyyyMMdd");
        QTime time = QTime::fromString(dtstr.mid(8), "hhmmss");
        if (date.isValid() && time.isValid())
            dt = QDateTime(date, time, Qt::UTC);
    }
    else
        dt = QDateTime::fromString(dtstr, Qt::ISODate);

    return as_utc(dt);
}

QDateTime fromString(const QString &dtstr, const QString &format)
{
    return as_utc(QDateTime::fromString(dtstr, format));
}

QDateTime fromTime_t(uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QString toString(const QDateTime &raw_dt, uint32_t format)
{
    if (!raw_dt.isValid())
        return QString();

    if (!(format & (kFormatForceUTC | kFormatForceLocal)))
    {
        if (format & (kFormatDatabase | kFormatFileName | kFormatISO))
            format |= kFormatForceUTC;
        else
            format |= kFormatForceLocal;
    }

    if (format & (kFormatDatabase | kFormatISO | kFormatFileName |
                  kFormatScreenshot))
    {
        QDateTime datetime = (format & kFormatForceUTC) ? raw_dt.toUTC()
                                                        : raw_dt.toLocalTime();
        if (format & kFormatDatabase)
            return datetime.toString("yyyy-MM-dd hh:mm:ss");
        if (format & kFormatISO)
            return datetime.toString(Qt::ISODate);
        if (format & kFormatFileName)
            return datetime.toString("yyyyMMddhhmmss");
        return datetime.toString("yyyy-MM-ddThh-mm-ss.zzz");
    }

    // The display forms need only the clock fields, which the kept local
    // zone gives without the per-conversion zone look-up of QDateTime.
    QDate date;
    QTime time;
    if (format & kFormatForceUTC)
    {
        QDateTime utc = raw_dt.toUTC();
        date = utc.date();
        time = utc.time();
    }
    else if (!ZorvTZ::localFields(raw_dt, date, time))
    {
        QDateTime local = raw_dt.toLocalTime();
        date = local.date();
        time = local.time();
    }

    QString result;
    if (format & (kFormatDateFull | kFormatDateShort))
        result = toString(date, format);

    if (format & kFormatTime)
    {
        QString timeformat = SettingsSource::Setting(
            QStringLiteral("TimeFormat"), QStringLiteral("h:mm AP"));
        if (!result.isEmpty())
            result += ", ";
        result += time.toString(timeformat);
    }

    return result;
}

QString toString(const QDate &date, uint32_t format)
{
    if (!date.isValid() || !(format & (kFormatDateFull | kFormatDateShort)))
        return QString();

    QString pattern;
    if (format & kFormatDateShort)
        pattern = SettingsSource::Setting(QStringLiteral("ShortDateFormat"),
                                          QStringLiteral("ddd d"));
    else
        pattern = SettingsSource::Setting(QStringLiteral("DateFormat"),
                                          QStringLiteral("ddd d MMMM"));

    if ((format & kFormatAddYear) && !pattern.contains("yy"))
        pattern.append(" yyyy");

    if (format & kFormatRelativeDay)
    {
        // Relative to the viewer's calendar, even when UTC was forced.
        QDate today;
        QTime now;
        const QDateTime utcNow = current();
        if (!ZorvTZ::localFields(utcNow, today, now))
            today = utcNow.toLocalTime().date();
        qint64 days = today.daysTo(date);
        if (days == 0)
            return QCoreApplication::translate("(Common)", "Today");
        if (days == -1)
            return QCoreApplication::translate("(Common)", "Yesterday");
        if (days == 1)
            return QCoreApplication::translate("(Common)", "Tomorrow");
    }

    // The program's language, else the system's.
    SettingsSource *settings = SettingsSource::Current();
    const QLocale locale = settings ? settings->GetQLocale() : QLocale();
    return locale.toString(date, pattern);
}

} // namespace ZorvDate
