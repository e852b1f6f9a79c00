#include <gtest/gtest.h>

#include <thread>

#include "channeldbtest.h"
#include "channelinsertinfo.h"
#include "channelutil.h"
#include "iptvtuningdata.h"
#include "logcapture.h"
#include "database/mdbmanager.h"
#include "database/zorvdb.h"

namespace {

class ChannelRowsDB : public ChannelDBTest
{
  protected:
    static void AddChannel(uint chanid, uint sourceid, const QString &channum)
    {
        ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, sourceid, channum) "
                                 "VALUES (%1, %2, '%3')")
                         .arg(chanid).arg(sourceid).arg(channum)));
    }
};

TEST_F(ChannelRowsDB, NewChannelIds)
{
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "5"), 1005);
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "7-1"), 1071);
    EXPECT_EQ(ChannelUtil::CreateChanID(2, "12-3"), 2123);
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "A5"), 1000);   // empty source
    AddChannel(1010, 1, "x");
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "A5"), 1011);

    // Taken: the source's highest + 1, then the highest of all + 1.
    AddChannel(1005, 1, "5");
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "5"), 1011);
    AddChannel(1011, 2, "y");
    AddChannel(5000, 3, "z");
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "5"), 5001);

    // Eight threads at once all get an answer.
    const int kThreads = 8;
    std::vector<int> ids(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&ids, i] {
            ids[i] = ChannelUtil::CreateChanID(4, QString::number(i + 1));
            GetZorvDB()->GetDBManager()->CloseDatabases();
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(ids[i], 4001 + i);

    HiddenTable hidden("channel");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_EQ(ChannelUtil::CreateChanID(1, "9"), -1);
}

TEST_F(ChannelRowsDB, CreateAndUpdateChannels)
{
    EXPECT_TRUE(ChannelUtil::CreateChannel(0, 1, 1003, "CS", "Name", "-1", 3, 0, 0,
                                           false, false, false, "", QString(),
                                           "PAL", QString(), QString()));
    EXPECT_EQ(Rows("SELECT channum, mplexid, freqid, tvformat, icon, xmltvid, "
                   "default_authority, visible, callsign FROM channel WHERE chanid = 1003"),
              QStringList("3|NULL|NULL|PAL||||1|CS"));

    EXPECT_TRUE(ChannelUtil::CreateChannel(7, 1, 1071, QString(), QString(), "7_1", 4,
                                           7, 1, true, true, false, "21",
                                           "i.png", "NTSC", "x.id", "auth.org"));
    EXPECT_EQ(Rows("SELECT channum, mplexid, freqid, tvformat, icon, xmltvid, "
                   "default_authority, visible, useonairguide, callsign, name, "
                   "atsc_major_chan, atsc_minor_chan FROM channel WHERE chanid = 1071"),
              QStringList("7_1|7|21|ATSC|i.png|x.id|auth.org|0|1|||7|1"));
    EXPECT_TRUE(ChannelUtil::CreateChannel(32767, 1, 1099, "N", "N", "9", 5, 0, 0,
                                           false, false, false, ""));
    EXPECT_EQ(Value("SELECT mplexid FROM channel WHERE chanid = 1099"), "32767");

    DebugLogCapture log;
    const bool wideMplex = ChannelUtil::CreateChannel(40000, 1, 1098, "W", "W", "8",
                                                      1, 0, 0, false, false, false, "");
    const bool wideService = ChannelUtil::UpdateChannel(1, 1, 1071, "W", "W", "8",
                                                        16777216, 0, 0, false,
                                                        false, false);
    const bool noChannel = ChannelUtil::UpdateChannel(1, 1, 0, "W", "W", "8", 1, 0,
                                                      0, false, false, false);
    QByteArray text = log.Collect();
    EXPECT_FALSE(wideMplex);
    EXPECT_FALSE(wideService);
    EXPECT_FALSE(noChannel);
    EXPECT_TRUE(text.contains("multiplex id 40000")) << text.constData();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channel WHERE chanid = 1098"), "0");

    // Empty texts and "-1" keep what is stored.
    EXPECT_TRUE(ChannelUtil::UpdateChannel(8, 2, 1071, "NEW", "New name", "-1", 6,
                                           0, 0, false, false, false, "", "",
                                           "PAL", "", ""));
    EXPECT_EQ(Rows("SELECT channum, mplexid, sourceid, serviceid, freqid, tvformat, "
                   "icon, xmltvid, default_authority, visible, callsign, name "
                   "FROM channel WHERE chanid = 1071"),
              QStringList("7_1|8|2|6|21|PAL|i.png|x.id|auth.org|1|NEW|New name"));
    EXPECT_TRUE(ChannelUtil::UpdateChannel(8, 2, 1071, "NEW", "New name", "71", 6,
                                           7, 1, false, true, false, "", "",
                                           "PAL", "", ""));
    EXPECT_EQ(Rows("SELECT channum, tvformat, visible FROM channel WHERE chanid = 1071"),
              QStringList("71|ATSC|0"));

    EXPECT_TRUE(ChannelUtil::SetVisible(1071, true));
    EXPECT_TRUE(ChannelUtil::SetVisible(4242, true));
    EXPECT_EQ(Value("SELECT visible FROM channel WHERE chanid = 1071"), "1");

    uint32_t major = 9, minor = 9;
    EXPECT_TRUE(ChannelUtil::GetATSCChannel(2, "71", major, minor));
    EXPECT_EQ(major, 7U);
    EXPECT_EQ(minor, 1U);
    EXPECT_TRUE(ChannelUtil::IsATSCChannel(2, "71"));
    EXPECT_FALSE(ChannelUtil::GetATSCChannel(2, "72", major, minor));
    EXPECT_EQ(major, 0U);
    EXPECT_FALSE(ChannelUtil::IsATSCChannel(1, "3"));
    EXPECT_EQ(ChannelUtil::GetChanID(1U, "3"), 1003);
    EXPECT_EQ(ChannelUtil::GetChanID(1U, "4"), -1);
    EXPECT_EQ(ChannelUtil::GetProgramNumber(1, "3"), 3);
    EXPECT_EQ(ChannelUtil::FindChannel(2, "21"), 1071U);
    EXPECT_EQ(ChannelUtil::FindChannel(2, "22"), 0U);
    EXPECT_EQ(ChannelUtil::GetUnknownCallsign(), "UNKNOWN");
}

TEST_F(ChannelRowsDB, ChannelIdsFromMultiplexAndNumbers)
{
    ASSERT_TRUE(Exec("INSERT INTO dtv_multiplex (mplexid, sourceid, transportid) "
                     "VALUES (3, 1, 77), (4, 1, 78)"));
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, mplexid, "
                     "atsc_major_chan, atsc_minor_chan, serviceid) VALUES "
                     "(1, 1, 'a', 4, 5, 1, 9), (2, 1, 'b', 3, 5, 1, 9), "
                     "(3, 1, 'c', 3, 0, 0, 11)"));
    EXPECT_EQ(ChannelUtil::GetChanID(3, 77, 5, 1, 0), 2);
    EXPECT_EQ(ChannelUtil::GetChanID(4, 99, 5, 1, 0) > 0, true);
    EXPECT_EQ(ChannelUtil::GetChanID(3, 77, 0, 0, 11), 3);
    EXPECT_EQ(ChannelUtil::GetChanID(3, 77, 6, 6, 12), -1);
    EXPECT_EQ(ChannelUtil::GetChanID(8, 77, 5, 1, 9), -1);
}

TEST_F(ChannelRowsDB, IPTVRows)
{
    AddChannel(1001, 1, "1");
    IPTVTuningData noPorts("udp://239.0.0.1:5000", 1000, IPTVTuningData::FECRFC2733,
                           "udp://239.0.0.1", 10, "udp://239.0.0.2", 20);
    EXPECT_TRUE(ChannelUtil::CreateIPTVTuningData(1001, noPorts));
    EXPECT_EQ(Rows("SELECT url, type, bitrate FROM iptv_channel"),
              QStringList("udp://239.0.0.1:5000|data|1000"));

    IPTVTuningData fec("udp://239.0.0.1:6000", 2000, IPTVTuningData::FECRFC5109,
                       "udp://239.0.0.1:6002", 30, "udp://239.0.0.1:6004", 40);
    EXPECT_TRUE(ChannelUtil::UpdateIPTVTuningData(1001, fec));
    EXPECT_EQ(Rows("SELECT url, type, bitrate FROM iptv_channel ORDER BY type"),
              QStringList({"udp://239.0.0.1:6000|data|2000",
                           "udp://239.0.0.1:6002|rfc5109-1|30",
                           "udp://239.0.0.1:6004|rfc5109-2|40"}));

    DebugLogCapture log;
    IPTVTuningData read = ChannelUtil::GetIPTVTuningData(1001);
    QByteArray text = log.Collect();
    EXPECT_EQ(read.GetFECType(), IPTVTuningData::FECRFC5109);
    EXPECT_EQ(read.GetDataURL().toString(), "udp://239.0.0.1:6000");
    EXPECT_EQ(read.GetFECURL0().toString(), "udp://239.0.0.1:6002");
    EXPECT_EQ(read.GetFECURL1().toString(), "udp://239.0.0.1:6004");
    EXPECT_EQ(read.GetBitrate(1), 30U);
    EXPECT_TRUE(text.contains("Loaded [data]udp://239.0.0.1:6000[fectype]rfc5109-1"
                              "[fec0]udp://239.0.0.1:6002[fec1]udp://239.0.0.1:6004 "
                              "for 1001")) << text.constData();
    EXPECT_EQ(ChannelUtil::GetIPTVTuningData(4242).GetDataURL().toString(), "");

    // A refused FEC row leaves the earlier rows alone.
    const QStringList before = Rows("SELECT iptvid, url, type FROM iptv_channel ORDER BY iptvid");
    ASSERT_TRUE(AddFailTrigger("zt_iptv_refused", "INSERT", "iptv_channel",
                               "NEW.type = 'smpte2022-1'"));
    {
        TriggerScope scope("zt_iptv_refused");
        IPTVTuningData smpte("udp://239.0.0.9:7000", 1, IPTVTuningData::FECSMPTE2022,
                             "udp://239.0.0.9:7002", 2, "", 0);
        DebugLogCapture failLog;
        const bool ok = ChannelUtil::UpdateIPTVTuningData(1001, smpte);
        EXPECT_TRUE(failLog.Collect().contains("UpdateIPTVTuningData -- fec 0"));
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(Rows("SELECT iptvid, url, type FROM iptv_channel ORDER BY iptvid"), before);

    AddChannel(1002, 1, "2");
    ASSERT_TRUE(ChannelUtil::UpdateIPTVTuningData(1002, noPorts));
    EXPECT_TRUE(ChannelUtil::DeleteChannel(1001));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channel WHERE chanid = 1001"), "0");
    EXPECT_EQ(Rows("SELECT chanid FROM iptv_channel"), QStringList("1002"));
}

TEST_F(ChannelRowsDB, ChannelDataAndServiceVersions)
{
    uint src = AddSource("Air");
    ASSERT_TRUE(Exec(QString("UPDATE videosource SET freqtable = 'us-bcast' "
                             "WHERE sourceid = %1").arg(src)));
    ASSERT_TRUE(Exec("INSERT INTO dtv_multiplex (mplexid, sourceid, frequency, "
                     "transportid, networkid, modulation, sistandard, serviceversion) "
                     "VALUES (3, 1, 57000000, 10, 20, '8vsb', 'atsc', 7)"));
    ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, sourceid, channum, finetune, "
                             "freqid, tvformat, commmethod, mplexid, atsc_major_chan, "
                             "atsc_minor_chan, serviceid, useonairguide, visible, "
                             "xmltvid, default_authority, icon) VALUES "
                             "(1, %1, '2_1', 3, '2', 'ATSC', -2, 3, 2, 1, NULL, 1, 0, "
                             "'x', 'auth', 'i.png'), "
                             "(2, %1, '5', 0, '5', 'NTSC', -1, 32767, 0, 0, 4, 0, 1, "
                             "'', '', '')").arg(src)));

    QString tvformat, modulation, freqtable, freqid, si;
    int finetune = 0, prognum = 0;
    uint64_t frequency = 0;
    uint32_t major = 0, minor = 0, tsid = 0, netid = 0, mplexid = 0;
    bool commfree = false;
    EXPECT_TRUE(ChannelUtil::GetChannelData(src, "2_1", tvformat, modulation,
                                            freqtable, freqid, finetune, frequency,
                                            si, prognum, major, minor, tsid, netid,
                                            mplexid, commfree));
    EXPECT_EQ(prognum, -1);
    EXPECT_EQ(modulation, "8vsb");
    EXPECT_EQ(frequency, 57000000U);
    EXPECT_EQ(freqtable, "us-bcast");
    EXPECT_EQ(si, "atsc");
    EXPECT_EQ(tsid, 10U);
    EXPECT_EQ(finetune, 3);
    EXPECT_TRUE(commfree);

    bool oag = false, visible = true;
    QString xmltvid, authority, icon;
    EXPECT_TRUE(ChannelUtil::GetExtendedChannelData(
        src, "2_1", tvformat, modulation, freqtable, freqid, finetune, frequency,
        si, prognum, major, minor, tsid, netid, mplexid, commfree, oag, visible,
        xmltvid, authority, icon));
    EXPECT_EQ(prognum, 0);
    EXPECT_TRUE(oag);
    EXPECT_FALSE(visible);
    EXPECT_EQ(icon, "i.png");

    EXPECT_TRUE(ChannelUtil::GetChannelData(src, "5", tvformat, modulation,
                                            freqtable, freqid, finetune, frequency,
                                            si, prognum, major, minor, tsid, netid,
                                            mplexid, commfree));
    EXPECT_EQ(prognum, 4);
    EXPECT_EQ(mplexid, 32767U);
    EXPECT_TRUE(modulation.isNull());
    EXPECT_EQ(frequency, 0U);

    {
        DebugLogCapture log;
        const bool found = ChannelUtil::GetChannelData(
            src, "9", tvformat, modulation, freqtable, freqid, finetune, frequency,
            si, prognum, major, minor, tsid, netid, mplexid, commfree);
        QByteArray text = log.Collect();
        EXPECT_FALSE(found);
        EXPECT_TRUE(text.contains(QString("GetChannelData() failed because it could "
                                          "not\n\t\t\tfind channel number '9' in DB "
                                          "for source '%1'.").arg(src).toUtf8()))
            << text.constData();
    }

    EXPECT_EQ(ChannelUtil::GetServiceVersion(3), 7);
    EXPECT_TRUE(ChannelUtil::SetServiceVersion(3, 12));
    EXPECT_EQ(ChannelUtil::GetServiceVersion(3), 12);
    EXPECT_EQ(ChannelUtil::GetServiceVersion(4), -1);

    ChannelInsertInfo scanned;
    scanned.channel_id = 1;
    {
        DebugLogCapture log;
        ChannelUtil::UpdateInsertInfoFromDB(scanned);
        EXPECT_TRUE(log.Collect().contains(
            "Using EIT and xmltv for the same channel is a unsupported configuration."));
    }
    EXPECT_EQ(scanned.xmltvid, "x");
    EXPECT_TRUE(scanned.use_on_air_guide);
    ChannelInsertInfo other;
    other.channel_id = 2;
    other.xmltvid = "keep";
    ChannelUtil::UpdateInsertInfoFromDB(other);
    EXPECT_EQ(other.xmltvid, "keep");

    HiddenTable hidden("dtv_multiplex");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_EQ(ChannelUtil::GetServiceVersion(3), 0);
}

// The caches live for the process, so one test sees them from the start.
TEST_F(ChannelRowsDB, IconAndAuthorityCaches)
{
    ASSERT_TRUE(Exec("INSERT INTO dtv_multiplex (mplexid, sourceid, default_authority) "
                     "VALUES (3, 1, 'mux.org')"));
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, mplexid, icon, "
                     "visible, default_authority) VALUES "
                     "(1, 1, '1', 3, 'one.png', 1, 'own.org'), "
                     "(2, 1, '2', 3, 'two.png', 0, ''), "
                     "(3, 1, '3', NULL, '', 1, '')"));

    // The first call fills the cache with the visible channels only.
    EXPECT_EQ(ChannelUtil::GetIcon(2), "");
    EXPECT_EQ(ChannelUtil::GetIcon(2), "two.png");
    EXPECT_EQ(ChannelUtil::GetIcon(1), "one.png");
    EXPECT_EQ(ChannelUtil::GetIcon(99), "");
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, icon) "
                     "VALUES (99, 1, '99', 'late.png')"));
    EXPECT_EQ(ChannelUtil::GetIcon(99), "");
    ASSERT_TRUE(Exec("UPDATE channel SET icon = 'changed.png' WHERE chanid = 1"));
    EXPECT_EQ(ChannelUtil::GetIcon(1), "one.png");

    EXPECT_EQ(ChannelUtil::GetDefaultAuthority(1), "own.org");
    EXPECT_EQ(ChannelUtil::GetDefaultAuthority(2), "mux.org");
    EXPECT_TRUE(ChannelUtil::GetDefaultAuthority(3).isNull());
}

} // namespace
