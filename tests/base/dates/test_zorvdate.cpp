#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QFileInfo>
#include <QTranslator>

#include "scopedtz.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "dates/zorvtimezone.h"

using namespace ZorvDate;

namespace {

// Answers only in the "(Common)" context, so a wrong context shows.
class CommonTranslator : public QTranslator
{
  public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText,
                      const char * /*disambiguation*/ = nullptr,
                      int /*n*/ = -1) const override
    {
        if (QByteArray(context) != "(Common)")
            return QString();
        if (QByteArray(sourceText) == "Today")
            return "Heute";
        if (QByteArray(sourceText) == "Yesterday")
            return "Gestern";
        if (QByteArray(sourceText) == "Tomorrow")
            return "Morgen";
        return QString();
    }
};

class ZorvDateTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        if (gCoreContext->GetHostName().isEmpty())
            gCoreContext->SetLocalHostname("zorvtesthost");
        ClearFormats();
    }
    void TearDown() override { ClearFormats(); }

    static void ClearFormats(void)
    {
        for (const char *key : {"DateFormat", "ShortDateFormat", "TimeFormat"})
            gCoreContext->ClearOverrideSettingForSession(key);
    }

    // One hour east of UTC, no daylight saving time.
    ScopedTZ m_tz {"ZTT-1"};
};

} // namespace

TEST_F(ZorvDateTest, CurrentIsUtcAndStripsMilliseconds)
{
    QDateTime stripped = current(true);
    EXPECT_EQ(stripped.timeSpec(), Qt::UTC);
    EXPECT_EQ(stripped.time().msec(), 0);
    // Unstripped readings keep their milliseconds: one of many shows them.
    bool sawMs = false;
    for (int i = 0; i < 200 && !sawMs; ++i)
    {
        sawMs = current(false).time().msec() != 0;
        if (!sawMs)
            QThread::usleep(700);
    }
    EXPECT_TRUE(sawMs);
    EXPECT_FALSE(current_iso_string(true).contains('.'));
    EXPECT_TRUE(current_iso_string(true).endsWith('Z'));
}

TEST_F(ZorvDateTest, FromStringReadsCompactAndIsoAsUtc)
{
    const QDateTime expected(QDate(2013, 9, 7), QTime(4, 30, 11), Qt::UTC);
    for (const char *text : {"20130907043011", "2013-09-07T04:30:11"})
    {
        SCOPED_TRACE(text);
        QDateTime dt = fromString(text);
        EXPECT_EQ(dt.timeSpec(), Qt::UTC);
        EXPECT_EQ(dt, expected);
    }

    QDateTime empty = fromString("");
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.timeSpec(), Qt::UTC);

    // 14 characters with a "-" are ISO text, not the compact form.
    EXPECT_FALSE(fromString("2013-0907043011").isValid());
    EXPECT_FALSE(fromString("garbage").isValid());

    EXPECT_EQ(fromString("07.09.2013 04:30", "dd.MM.yyyy hh:mm"),
              QDateTime(QDate(2013, 9, 7), QTime(4, 30), Qt::UTC));
}

TEST_F(ZorvDateTest, CompactFormInsideLocalDaylightGapIsKept)
{
    ScopedTZ tz("Europe/Berlin");
    EXPECT_EQ(fromString("20130331023000"),
              QDateTime(QDate(2013, 3, 31), QTime(2, 30), Qt::UTC));
}

TEST_F(ZorvDateTest, AsUtcRelabelsWithoutShifting)
{
    QDateTime local(QDate(2020, 5, 1), QTime(20, 0), Qt::LocalTime);
    QDateTime utc = as_utc(local);
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(utc.date(), QDate(2020, 5, 1));
    EXPECT_EQ(utc.time(), QTime(20, 0));
}

TEST_F(ZorvDateTest, FromTimeT)
{
    EXPECT_EQ(fromTime_t(0), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(fromTime_t(0).timeSpec(), Qt::UTC);
    EXPECT_EQ(fromTime_t(4294967295U),
              QDateTime(QDate(2106, 2, 7), QTime(6, 28, 15), Qt::UTC));
}

TEST_F(ZorvDateTest, WholeFormsAndTheirZones)
{
    const QDateTime utc(QDate(2013, 9, 7), QTime(4, 30, 11, 250), Qt::UTC);
    struct Case { uint32_t flags; const char *text; };
    const Case cases[] = {
        { kFormatDatabase,                     "2013-09-07 04:30:11" },
        { kFormatDatabase | kFormatForceLocal, "2013-09-07 05:30:11" },
        { kFormatDatabase | kFormatISO,        "2013-09-07 04:30:11" },
        { kFormatISO,                          "2013-09-07T04:30:11Z" },
        { kFormatISO | kFormatFileName,        "2013-09-07T04:30:11Z" },
        { kFormatFileName,                     "20130907043011" },
        { kFormatFileName | kFormatForceLocal, "20130907053011" },
        { kFormatScreenshot,                   "2013-09-07T05-30-11.250" },
        { kFormatScreenshot | kFormatForceUTC, "2013-09-07T04-30-11.250" },
        // UTC wins when both zone flags are given.
        { kFormatDatabase | kFormatForceUTC | kFormatForceLocal,
                                               "2013-09-07 04:30:11" },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString::number(c.flags, 16).toStdString());
        EXPECT_EQ(toString(utc, c.flags), c.text);
    }

    // A value marked local keeps its clock fields when shown locally.
    QDateTime local(QDate(2013, 9, 7), QTime(4, 30, 11), Qt::LocalTime);
    EXPECT_EQ(toString(local, kFormatDatabase | kFormatForceLocal),
              "2013-09-07 04:30:11");
    EXPECT_EQ(toString(local, kFormatDatabase), "2013-09-07 03:30:11");
}

TEST_F(ZorvDateTest, DisplayFormsBySettings)
{
    const QDateTime utc(QDate(2013, 9, 7), QTime(14, 5), Qt::UTC);
    const QDate localDate(2013, 9, 7);
    QLocale locale = gCoreContext->GetQLocale();

    EXPECT_EQ(toString(utc, kFormatDateFull | kFormatAddYear),
              locale.toString(localDate, "ddd d MMMM yyyy"));
    EXPECT_EQ(toString(utc, kFormatDateFull),
              locale.toString(localDate, "ddd d MMMM"));
    EXPECT_EQ(toString(utc, kFormatDateShort | kFormatDateFull),
              locale.toString(localDate, "ddd d"));
    // Time alone has no separator; shown in local time, "AP" as AM/PM.
    EXPECT_EQ(toString(utc, kFormatTime), "3:05 PM");
    EXPECT_EQ(toString(utc, kFormatDateFull | kFormatTime),
              locale.toString(localDate, "ddd d MMMM") + ", 3:05 PM");
    EXPECT_EQ(toString(utc, kFormatTime | kFormatForceUTC), "2:05 PM");
    EXPECT_EQ(toString(utc, kFormatAddYear), "");

    gCoreContext->OverrideSettingForSession("DateFormat", "dd.MM.yy");
    gCoreContext->OverrideSettingForSession("TimeFormat", "hh:mm");
    EXPECT_EQ(toString(utc, kFormatDateFull | kFormatAddYear), "07.09.13");
    EXPECT_EQ(toString(utc, kFormatDateFull | kFormatTime), "07.09.13, 15:05");
    EXPECT_EQ(toString(localDate, kFormatDateFull), "07.09.13");
}

TEST_F(ZorvDateTest, DisplayFormsFollowDaylightSavingAndZoneReload)
{
    gCoreContext->OverrideSettingForSession("TimeFormat", "hh:mm:ss");
    gCoreContext->OverrideSettingForSession("DateFormat", "yyyy-MM-dd");
    const uint32_t flags = kFormatDateFull | kFormatTime;
    {
        // Each instant gets the offset in force at that instant, on both
        // sides of both changes of the year.
        ScopedTZ tz("Europe/Berlin");
        struct Case { QDateTime utc; const char *text; };
        const Case cases[] = {
            { QDateTime(QDate(2013, 3, 31), QTime(0, 59, 59), Qt::UTC),
              "2013-03-31, 01:59:59" },
            { QDateTime(QDate(2013, 3, 31), QTime(1, 0, 0), Qt::UTC),
              "2013-03-31, 03:00:00" },
            { QDateTime(QDate(2013, 10, 27), QTime(0, 59, 59), Qt::UTC),
              "2013-10-27, 02:59:59" },
            { QDateTime(QDate(2013, 10, 27), QTime(1, 0, 0), Qt::UTC),
              "2013-10-27, 02:00:00" },
            { QDateTime(QDate(2013, 12, 31), QTime(23, 30, 0), Qt::UTC),
              "2014-01-01, 00:30:00" },
        };
        for (const Case &c : cases)
            EXPECT_EQ(toString(c.utc, flags), c.text) << c.text;
    }

    // Before the epoch the milliseconds must not pull the second forward.
    const QDateTime beforeEpoch(QDate(1969, 12, 31), QTime(23, 59, 59, 500),
                                Qt::UTC);
    EXPECT_EQ(toString(beforeEpoch, flags), "1970-01-01, 00:59:59");

    // A changed zone shows once the process is told.
    const char *old = getenv("TZ");
    const QByteArray saved = old ? QByteArray(old) : QByteArray();
    setenv("TZ", "ZTT-3", 1);
    ZorvTZ::reloadLocalZone();
    EXPECT_EQ(toString(beforeEpoch, flags), "1970-01-01, 02:59:59");
    setenv("TZ", saved.constData(), 1);
    ZorvTZ::reloadLocalZone();
    EXPECT_EQ(toString(beforeEpoch, flags), "1970-01-01, 00:59:59");
}

TEST_F(ZorvDateTest, RelativeDayThroughCommonContext)
{
    CommonTranslator translator;
    QCoreApplication::installTranslator(&translator);

    const QDate today = QDateTime::currentDateTime().date();
    struct Case { int offset; QString text; };
    const Case cases[] = {
        { 0, "Heute" }, { -1, "Gestern" }, { 1, "Morgen" },
        { 2, gCoreContext->GetQLocale().toString(today.addDays(2),
                                                 "ddd d MMMM") },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(toString(today.addDays(c.offset),
                           kFormatDateFull | kFormatRelativeDay), c.text);
    }
    // Today is the local calendar date even when UTC is forced.
    QDateTime nowLocal = QDateTime::currentDateTime();
    EXPECT_EQ(toString(nowLocal.date(), kFormatDateFull | kFormatRelativeDay |
                       kFormatForceUTC), "Heute");

    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(toString(today, kFormatDateFull | kFormatRelativeDay), "Today");
}

TEST_F(ZorvDateTest, InvalidValuesGiveEmptyText)
{
    const uint32_t flags[] = {
        kFormatISO, kFormatFileName, kFormatDateFull, kFormatDateShort,
        kFormatTime, kFormatDatabase, kFormatScreenshot,
        kFormatDateFull | kFormatRelativeDay | kFormatAddYear | kFormatTime,
        kFormatForceUTC, kFormatForceLocal,
    };
    for (uint32_t f : flags)
    {
        EXPECT_EQ(toString(QDateTime(), f), "") << f;
        EXPECT_EQ(toString(QDate(), f), "") << f;
    }
}

TEST(ZorvTZ, UtcOffsetFollowsTheZone)
{
    {
        ScopedTZ tz("ZTT-1");
        EXPECT_EQ(ZorvTZ::calc_utc_offset(), 3600);
    }
    {
        ScopedTZ tz("ZTT+5:30");
        EXPECT_EQ(ZorvTZ::calc_utc_offset(), -19800);
    }
    {
        ScopedTZ tz("UTC0");
        EXPECT_EQ(ZorvTZ::calc_utc_offset(), 0);
    }
}

TEST(ZorvTZ, IdentifierIsUndefinedAndChecksPass)
{
    EXPECT_EQ(ZorvTZ::getTimeZoneID(), "UNDEF");
    EXPECT_TRUE(ZorvTZ::checkTimeZone());
    EXPECT_TRUE(ZorvTZ::checkTimeZone(QStringList{"garbage", "Mars/Base"}));
}

TEST(ZorvTZ, ZoneDirectoryLookup)
{
    if (!QFileInfo::exists("/usr/share/zoneinfo/America/New_York"))
        GTEST_SKIP() << "zone files missing: install the tzdata package";

    struct Case { const char *in; bool found; const char *out; };
    const Case cases[] = {
        { "America/New York",          true,  "America/New York" },
        { "America/New_York",          true,  "America/New_York" },
        { "America/New_York Extra",    true,  "America/New_York" },
        { "Europe/Berlin  two words",  true,  "Europe/Berlin" },
        { "Nowhere/Atlantis",          false, "" },
        { "",                          false, "" },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.in);
        QString id = c.in;
        EXPECT_EQ(ZorvTZ::find_zoneinfo_file(id), c.found);
        EXPECT_EQ(id, c.out);
    }
}

TEST(ZorvTZ, ZoneFromConfigFile)
{
    if (!QFileInfo::exists("/usr/share/zoneinfo/America/New_York"))
        GTEST_SKIP() << "zone files missing: install the tzdata package";

    TempDir dir;
    struct Case { QByteArray text; bool found; const char *id; };
    const Case cases[] = {
        { "America/New_York\n",                         true,  "America/New_York" },
        { "# comment line\nZONE=\"America/New York\"\n", true, "America/New York" },
        { "ZONE = 'Europe/Berlin' # set by installer\n", true,  "Europe/Berlin" },
        { "   Etc/GMT+5\n",                              true,  "Etc/GMT+5" },
        { "Nowhere/Atlantis\nEurope/Berlin\n",           false, "" },
        { "# only\n# comments\n",                        false, "" },
    };
    int n = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text.constData());
        QString path = dir.WriteFile(QString("tz%1").arg(n++), c.text);
        QString id;
        EXPECT_EQ(ZorvTZ::read_time_zone_id_from_file(path, id), c.found);
        if (c.found)
        {
            EXPECT_EQ(id, c.id);
        }
    }
    QString id;
    EXPECT_FALSE(ZorvTZ::read_time_zone_id_from_file(dir.FilePath("none"), id));
    EXPECT_FALSE(ZorvTZ::read_time_zone_id_from_file(dir.Path(), id));
}

TEST(ZorvTZ, CompareZoneFiles)
{
    TempDir dir;
    QString a = dir.WriteFile("a", QByteArray(1000, 'z'));
    QString b = dir.WriteFile("b", QByteArray(1000, 'z'));
    QString c = dir.WriteFile("c", QByteArray(999, 'z') + 'y');
    QString d = dir.WriteFile("d", QByteArray(10, 'z'));
    QString big1 = dir.WriteFile("big1", QByteArray(204801, 'z'));
    QString big2 = dir.WriteFile("big2", QByteArray(204801, 'z'));
    EXPECT_TRUE(ZorvTZ::compare_zone_files(QFileInfo(a), QFileInfo(b)));
    EXPECT_FALSE(ZorvTZ::compare_zone_files(QFileInfo(a), QFileInfo(c)));
    EXPECT_FALSE(ZorvTZ::compare_zone_files(QFileInfo(a), QFileInfo(d)));
    EXPECT_FALSE(ZorvTZ::compare_zone_files(QFileInfo(big1), QFileInfo(big2)));
    EXPECT_FALSE(ZorvTZ::compare_zone_files(QFileInfo(a),
                                            QFileInfo(dir.FilePath("none"))));
    EXPECT_FALSE(ZorvTZ::compare_zone_files(QFileInfo(dir.Path()),
                                            QFileInfo(dir.Path())));
}
