#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "cardutil.h"
#include "channeldbtest.h"
#include "logcapture.h"
#include "sourceutil.h"
#include "tempdir.h"
#include "logging/verbosecontrol.h"
#include "system/zorvdirs.h"

namespace {

class SourceUtilDB : public ChannelDBTest
{
  protected:
    static uint AddChannel(uint chanid, uint sourceid, const QString &channum,
                           uint mplexid = 0, uint minor = 0, uint serviceid = 0)
    {
        Exec(QString("INSERT INTO channel (chanid, sourceid, channum, "
                     "mplexid, atsc_minor_chan, serviceid) "
                     "VALUES (%1, %2, '%3', %4, %5, %6)")
             .arg(chanid).arg(sourceid).arg(channum).arg(mplexid)
             .arg(minor).arg(serviceid));
        return chanid;
    }
};

TEST_F(SourceUtilDB, ChannelSeparatorVotes)
{
    struct Case { QStringList numbers; QString sep; QString format; };
    const Case cases[] = {
        {{"2_1", "2_2", "3-1"}, "_", "%1_%2"},
        {{"4-1", "4-2", "5_1"}, "-", "%1-%2"},
        {{"2", "3", "4_1"}, "", "%1%2"},
        {{"105", "106", "2-1"}, "0", "%10%2"},
        {{"7_1", "8-1"}, "_", "%1_%2"},             // a tie goes to "_"
        {{"9#1", "9#2", "9.3"}, "#", "%1#%2"},
        {{}, "_", "%1_%2"},
    };
    uint source = 0;
    for (const Case &c : cases)
    {
        ++source;
        uint chanid = source * 100;
        for (const QString &n : c.numbers)
            AddChannel(++chanid, source, n);
        EXPECT_EQ(SourceUtil::GetChannelSeparator(source), c.sep) << c.numbers.join(",").toStdString();
        EXPECT_EQ(SourceUtil::GetChannelFormat(source), c.format);
        EXPECT_EQ(SourceUtil::GetChannelCount(source), uint(c.numbers.size()));
    }
}

TEST_F(SourceUtilDB, DigitalChannelsNamesAndMultiplexes)
{
    uint src = AddSource("Air");
    AddChannel(1, src, "5", 32767, 0, 5);
    EXPECT_FALSE(SourceUtil::HasDigitalChannel(src));
    AddChannel(2, src, "6", 4, 0, 0);
    EXPECT_FALSE(SourceUtil::HasDigitalChannel(src));
    AddChannel(3, src, "7", 4, 1, 0);
    EXPECT_TRUE(SourceUtil::HasDigitalChannel(src));

    EXPECT_EQ(SourceUtil::GetSourceName(src), "Air");
    EXPECT_TRUE(SourceUtil::GetSourceName(99).isNull());
    ASSERT_TRUE(Exec("INSERT INTO videosource (sourceid, name) VALUES (50, '')"));
    EXPECT_FALSE(SourceUtil::GetSourceName(50).isNull());

    ASSERT_TRUE(Exec(QString("INSERT INTO dtv_multiplex (mplexid, sourceid) VALUES "
                             "(3, %1), (9, %1), (4, 77)").arg(src)));
    std::vector<uint> ids = SourceUtil::GetMplexIDs(src);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, std::vector<uint>({3, 9}));

    QString grabber = "g", user = "u", pass = "p", lineup = "l";
    EXPECT_FALSE(SourceUtil::GetListingsLoginData(99, grabber, user, pass, lineup));
    EXPECT_EQ(grabber, "g");
    EXPECT_TRUE(SourceUtil::GetListingsLoginData(src, grabber, user, pass, lineup));
    EXPECT_TRUE(grabber.isEmpty());
    EXPECT_TRUE(pass.isEmpty());
    EXPECT_TRUE(lineup.isEmpty());
}

TEST_F(SourceUtilDB, ConnectionChecks)
{
    uint mixed = AddSource("mixed");
    uint dvb = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    AddInput(dvb, "DVBInput", mixed);
    AddInput(dvb, "Television", mixed);
    EXPECT_EQ(SourceUtil::GetConnectionCount(mixed), 2U);

    for (bool strict : {false, true})
    {
        DebugLogCapture log;
        EXPECT_FALSE(SourceUtil::IsProperlyConnected(mixed, strict));
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(
            "SourceUtil::IsProperlyConnected(): Connected to 1 analog, 1 digital "
            "and 0 virtual tuners\n\t\t\tCan not mix digital with other tuning "
            "information.")) << text.constData();
        EXPECT_TRUE(text.contains(
            QString("Source ID %1 appears to be connected\n\t\t\tto 1 encoder, "
                    "and 1 non-encoder. This is probably a bad idea.")
            .arg(mixed).toUtf8())) << text.constData();
    }
    EXPECT_FALSE(SourceUtil::IsEncoder(mixed));
    EXPECT_FALSE(SourceUtil::IsUnscanable(mixed));

    uint analog = AddSource("analog");
    for (const char *type : {"MPEG", "MPEG", "HDPVR"})
        AddInput(AddCard(type, "/dev/video"), "Tuner", analog);
    {
        DebugLogCapture log;
        EXPECT_TRUE(SourceUtil::IsProperlyConnected(analog, false));
        EXPECT_FALSE(SourceUtil::IsProperlyConnected(analog, true));
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains("to 2 scanable inputs, and 1 non-scanable input. "
                                  "This may be a problem.")) << text.constData();
        EXPECT_FALSE(text.contains("Can not mix"));
    }
    EXPECT_TRUE(SourceUtil::IsEncoder(analog, true));

    uint empty = AddSource("empty");
    EXPECT_TRUE(SourceUtil::IsProperlyConnected(empty, true));
    EXPECT_FALSE(SourceUtil::IsEncoder(empty, true));
    EXPECT_TRUE(SourceUtil::IsEncoder(empty, false));
    EXPECT_TRUE(SourceUtil::IsUnscanable(empty));
    AddChannel(1, empty, "3");
    EXPECT_TRUE(SourceUtil::IsEncoder(empty, true));
    AddChannel(2, empty, "4", 1, 0, 9);
    EXPECT_FALSE(SourceUtil::IsEncoder(empty, false));

    EXPECT_FALSE(SourceUtil::IsCableCardPresent(mixed));
    EXPECT_TRUE(SourceUtil::IsAnySourceScanable());
    ASSERT_TRUE(Exec("TRUNCATE TABLE videosource"));
    EXPECT_FALSE(SourceUtil::IsAnySourceScanable());
}

TEST_F(SourceUtilDB, CreateUpdateAndDeleteSources)
{
    int id = SourceUtil::CreateSource("Cable", "tv_grab_x", "me", "us-cable",
                                      "L1", "s3cr3t-pw", true, "/conf", 42);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Rows(QString("SELECT name, xmltvgrabber, userid, freqtable, lineupid, "
                           "password, useeit, configpath, dvb_nit_id FROM videosource "
                           "WHERE sourceid = %1").arg(id)),
              QStringList("Cable|tv_grab_x|me|us-cable|L1|s3cr3t-pw|1|/conf|42"));
    EXPECT_EQ(SourceUtil::CreateSource("Cable", "", "", "default", "", "", false, "", -1), -1);

    {
        DebugLogCapture log;
        uint64_t oldMask = verboseMask;
        verboseMask |= VB_DATABASE;
        EXPECT_TRUE(SourceUtil::UpdateSource(id, "Cable 2", "tv_grab_y", "you",
                                             "default", "L2", "n3w-s3cr3t",
                                             false, "", -1));
        EXPECT_GT(SourceUtil::CreateSource("Air", "", "", "default", "", "an0ther-pw",
                                           false, "", -1), 0);
        QString grabber, user, pass, lineup;
        EXPECT_TRUE(SourceUtil::GetListingsLoginData(id, grabber, user, pass, lineup));
        EXPECT_EQ(pass, "n3w-s3cr3t");
        verboseMask = oldMask;
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains("videosource")) << "no database debug lines";
        for (const char *secret : {"s3cr3t", "an0ther"})
            EXPECT_FALSE(text.contains(secret)) << text.constData();
    }
    EXPECT_TRUE(SourceUtil::UpdateSource(999, "x", "", "", "default", "", "",
                                         false, "", -1));

    // Deleting a source takes its channels, multiplexes and inputs, then
    // the orphans and the stale group rows.
    ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, sourceid, channum) "
                             "VALUES (1, %1, '1'), (2, 99, '2')").arg(id)));
    ASSERT_TRUE(Exec(QString("INSERT INTO dtv_multiplex (mplexid, sourceid) "
                             "VALUES (1, %1), (2, 99)").arg(id)));
    uint card = AddCard("MPEG", "/dev/video0");
    uint input = AddInput(card, "Tuner", id);
    AddInput(card, "Other", 99);
    uint orphan = AddInput(4242, "gone", 99);
    ASSERT_TRUE(Exec(QString("INSERT INTO inputgroup VALUES (%1, 1, 'g')").arg(input)));
    EXPECT_TRUE(SourceUtil::DeleteSource(id));
    EXPECT_EQ(Rows("SELECT chanid FROM channel"), QStringList("2"));
    EXPECT_EQ(Rows("SELECT mplexid FROM dtv_multiplex"), QStringList("2"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM cardinput"), "1");
    EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM cardinput WHERE cardinputid = %1")
                    .arg(orphan)), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inputgroup"), "0");
    EXPECT_TRUE(SourceUtil::DeleteSource(999));

    {
        HiddenTable hidden("dtv_multiplex");
        ASSERT_TRUE(hidden.Ok());
        DebugLogCapture log;
        EXPECT_FALSE(SourceUtil::DeleteSource(99));
        EXPECT_TRUE(log.Collect().contains("Deleting Multiplexes"));
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channel"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM cardinput"), "1");
}

TEST_F(SourceUtilDB, DeleteAllSourcesEmptiesFourteenTables)
{
    const char *tables[] = {"channel", "program", "videosource", "credits",
                            "programrating", "programgenres", "dtv_multiplex",
                            "inputgroup", "diseqc_config", "diseqc_tree",
                            "eit_cache", "channelgroup", "channelgroupnames",
                            "cardinput"};
    AddSource("a");
    AddInput(1, "x");
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, channum) VALUES (1, '1')"));
    ASSERT_TRUE(Exec("INSERT INTO channelgroupnames (name) VALUES ('Favorites')"));
    ASSERT_TRUE(Exec("INSERT INTO dtv_multiplex (sourceid) VALUES (1)"));
    EXPECT_TRUE(SourceUtil::DeleteAllSources());
    for (const char *table : tables)
        EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM %1").arg(table)), "0") << table;

    AddSource("b");
    AddInput(1, "y");
    HiddenTable hidden("credits");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_FALSE(SourceUtil::DeleteAllSources());
    EXPECT_EQ(Value("SELECT COUNT(*) FROM videosource"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM cardinput"), "1");
}

// The listings loader is a host program: a stand-in under a temporary
// install prefix records its arguments and exits with a chosen status.
class ListingsLoader : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        ASSERT_TRUE(m_dir.IsValid());
        m_prefix = m_dir.Path() + "/install prefix";
        ASSERT_TRUE(QDir().mkpath(m_prefix + "/bin"));
        QString tool = m_prefix + "/bin/zorvfilldatabase";
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n"
                "dir=$(dirname \"$0\")\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args\"\n"
                "exit $(cat \"$dir/status\")\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetStatus(0);

        m_hadPrefix = qEnvironmentVariableIsSet("ZORVTVDIR");
        m_oldPrefix = qgetenv("ZORVTVDIR");
        qputenv("ZORVTVDIR", m_prefix.toLocal8Bit());
        InitializeZorvDirs();
        m_oldArgs = logPropagateArgList;
        logPropagateArgList = QStringList({"--verbose", "general,channel",
                                           "--loglevel", "info"});
    }
    void TearDown(void) override
    {
        logPropagateArgList = m_oldArgs;
        if (m_hadPrefix)
            qputenv("ZORVTVDIR", m_oldPrefix);
        else
            qunsetenv("ZORVTVDIR");
        InitializeZorvDirs();
    }

    void SetStatus(int status)
    {
        QFile f(m_prefix + "/bin/status");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::number(status));
    }
    QStringList Args(void)
    {
        QFile f(m_prefix + "/bin/args");
        if (!f.open(QIODevice::ReadOnly))
            return {"<not run>"};
        QStringList args = QString::fromUtf8(f.readAll()).split('\n');
        args.removeLast();
        f.remove();
        return args;
    }

    TempDir     m_dir;
    QString     m_prefix;
    bool        m_hadPrefix {false};
    QByteArray  m_oldPrefix;
    QStringList m_oldArgs;
};

TEST_F(ListingsLoader, RunsTheToolWithAnArgumentList)
{
    EXPECT_TRUE(SourceUtil::UpdateChannelsFromListings(0, "", false));
    EXPECT_EQ(Args(), QStringList({"--only-update-channels", "--verbose",
                                   "general,channel", "--loglevel", "info"}));
    EXPECT_TRUE(SourceUtil::UpdateChannelsFromListings(5, "DVB", true));
    EXPECT_EQ(Args(), QStringList({"--only-update-channels", "--sourceid", "5",
                                   "--cardtype", "DVB"}));

    EXPECT_FALSE(SourceUtil::UpdateChannelsFromListings(5, "DVB; touch x", false));
    EXPECT_EQ(Args(), QStringList("<not run>"));
    EXPECT_FALSE(QFile::exists("x"));

    SetStatus(3);
    DebugLogCapture log;
    EXPECT_FALSE(SourceUtil::UpdateChannelsFromListings(2, "MPEG", true));
    EXPECT_EQ(Args(), QStringList({"--only-update-channels", "--sourceid", "2",
                                   "--cardtype", "MPEG"}));
    EXPECT_TRUE(log.Collect().contains("ended with status 3"));
}

} // namespace
