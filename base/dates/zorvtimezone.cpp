#include "dates/zorvtimezone.h"
#include "dates/zorvtimezone_p.h"

#include <ctime>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

namespace ZorvTZ
{

int calc_utc_offset(void)
{
    // One reading of the local clock: its real UTC instant against the
    // same clock fields taken as UTC.
    QDateTime loc = QDateTime::currentDateTime();
    QDateTime utc = loc.toUTC();
    QDateTime relabelled(loc.date(), loc.time(), Qt::UTC);
    return static_cast<int>(utc.secsTo(relabelled));
}

QString getTimeZoneID(void)
{
    return "UNDEF";
}

bool checkTimeZone(void)
{
    return true;
}

bool checkTimeZone(const QStringList & /*master_settings*/)
{
    return true;
}

void reloadLocalZone(void)
{
    tzset();
}

bool localFields(const QDateTime &dt, QDate &date, QTime &time)
{
    // localtime_r reads the zone at its first use and keeps it until the
    // next tzset(); QDateTime calls tzset() before each conversion, which
    // checks the zone file on disk every time.
    const qint64 msecs = dt.toMSecsSinceEpoch();
    qint64 secs = msecs / 1000;
    int ms = static_cast<int>(msecs % 1000);
    if (ms < 0)
    {
        ms += 1000;
        --secs;
    }
    const time_t t = static_cast<time_t>(secs);
    struct tm tm {};
    if (!localtime_r(&t, &tm))
        return false;
    date = QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // A leap second (zones of the "right/" family) has no QTime.
    time = QTime(tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return date.isValid() && time.isValid();
}

bool compare_zone_files(const QFileInfo &first, const QFileInfo &second)
{
    if (!first.isFile() || !first.isReadable() ||
        !second.isFile() || !second.isReadable())
        return false;

    qint64 size = first.size();
    if (size > 204800 || size != second.size())
        return false;

    QFile file1(first.absoluteFilePath());
    QFile file2(second.absoluteFilePath());
    if (!file1.open(QIODevice::ReadOnly) || !file2.open(QIODevice::ReadOnly))
        return false;

    QByteArray data1 = file1.read(size);
    QByteArray data2 = file2.read(size);
    if (data1.size() != size || data2.size() != size)
        return false;
    return data1 == data2;
}

bool find_zoneinfo_file(QString &zoneId)
{
    static const QRegularExpression kLastWord("\\s+\\S*$");
    while (!zoneId.isEmpty())
    {
        QString path = "/usr/share/zoneinfo/" +
                       QString(zoneId).replace(' ', '_');
        if (QFileInfo::exists(path))
            return true;

        // Without a blank there is no shorter name left to try.
        int before = zoneId.size();
        zoneId.remove(kLastWord);
        if (zoneId.size() == before)
            zoneId.clear();
    }
    return false;
}

bool read_time_zone_id_from_file(const QString &path, QString &zoneId)
{
    QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return false;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;

    // "/-\\+" would be a reversed range; the characters meant are '/', '-'
    // and '+'.
    static const QRegularExpression kZoneLine(
        "^(?:ZONE\\s*=)?\\s*(['\"]?)([\\w\\s/\\-+]+)\\1\\s*(?:#.*)?$");
    QTextStream in(&file);
    while (!in.atEnd())
    {
        QString line = in.readLine();
        QRegularExpressionMatch match = kZoneLine.match(line);
        if (match.hasMatch())
        {
            zoneId = match.captured(2);
            return find_zoneinfo_file(zoneId);
        }
    }
    return false;
}

} // namespace ZorvTZ
