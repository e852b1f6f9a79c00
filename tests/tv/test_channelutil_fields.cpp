#include <gtest/gtest.h>

#include <functional>

#include "channeldbtest.h"
#include "channelutil.h"
#include "logcapture.h"

namespace {

class ChannelFieldsDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Exec("INSERT INTO channel (chanid, sourceid, channum, callsign, "
                         "name, tmoffset, mplexid, recpriority, videofilters) VALUES "
                         "(1001, 1, '5', 'ABC', 'Alpha', 30, 3, 2, ''), "
                         "(1002, 1, '6', 'DEF', 'Delta', 0, 3, 0, 'x'), "
                         "(1003, 1, '7', 'GHI', 'Gamma', 0, 4, -4, '0'), "
                         "(2001, 2, '5', 'JKL', 'Juliet', 0, NULL, 0, '')"));
    }

    // The database layer's debug lines while fn runs: a statement that
    // runs shows there.
    static QByteArray DatabaseLog(const std::function<void()> &fn)
    {
        DebugLogCapture log;
        uint64_t oldMask = verboseMask;
        verboseMask |= VB_DATABASE;
        fn();
        verboseMask = oldMask;
        return log.Collect();
    }

    static pid_cache_t Pids(uint chanid)
    {
        pid_cache_t pids;
        EXPECT_TRUE(ChannelUtil::GetCachedPids(chanid, pids));
        return pids;
    }
};

QString Describe(const pid_cache_t &pids)
{
    QStringList items;
    for (const pid_cache_item_t &p : pids)
        items << QString("%1:%2").arg(p.GetPID()).arg(p.GetComposite());
    return items.join(" ");
}

TEST_F(ChannelFieldsDB, SingleFields)
{
    EXPECT_EQ(ChannelUtil::GetChanNum(1001), "5");
    EXPECT_EQ(ChannelUtil::GetCallsign(1002), "DEF");
    EXPECT_EQ(ChannelUtil::GetServiceName(1003), "Gamma");
    EXPECT_EQ(ChannelUtil::GetTimeOffset(1001), 30);
    EXPECT_EQ(ChannelUtil::GetTimeOffset(9999), 0);
    EXPECT_TRUE(ChannelUtil::GetChanNum(9999).isNull());
    EXPECT_EQ(ChannelUtil::GetChannelStringField(1001, "channel.name"), "Alpha");

    QByteArray text = DatabaseLog([] {
        EXPECT_TRUE(ChannelUtil::GetChanNum(-1).isNull());
    });
    EXPECT_FALSE(text.contains("FROM channel")) << text.constData();

    EXPECT_EQ(ChannelUtil::GetChannelValueStr("callsign", 2, "5"), "JKL");
    EXPECT_TRUE(ChannelUtil::GetChannelValueStr("callsign", 2, "6").isNull());
    EXPECT_EQ(ChannelUtil::GetChannelValueInt("recpriority", 1, "7"), -4);
    struct Case { const char *channum; const char *field; };
    for (const Case &c : {Case{"9", "recpriority"}, Case{"5", "videofilters"},
                          Case{"7", "videofilters"}, Case{"6", "recpriority"}})
        EXPECT_EQ(ChannelUtil::GetChannelValueInt(c.field, 1, c.channum), -1)
            << c.channum << " " << c.field;

    uint card = AddCard("MPEG", "/dev/video0");
    uint input = AddInput(card, "Tuner", 2, 1);
    EXPECT_EQ(ChannelUtil::GetChannelValueStr("name", card, "Tuner", "5"), "Juliet");
    EXPECT_TRUE(ChannelUtil::GetChannelValueStr("name", card, "Other", "5").isNull());
    EXPECT_EQ(ChannelUtil::GetChannelValueInt("chanid", card, "Tuner", "5"), 2001);
    EXPECT_EQ(ChannelUtil::GetInputID(2, int(card)), int(input));
    EXPECT_EQ(ChannelUtil::GetInputID(3, int(card)), -1);
    EXPECT_EQ(ChannelUtil::GetSourceIDForChannel(2001), 2U);
    EXPECT_EQ(ChannelUtil::GetSourceIDForChannel(9999), 0U);
    EXPECT_EQ(ChannelUtil::GetCardTypes(2001), QStringList("MPEG"));
    EXPECT_TRUE(ChannelUtil::GetCardTypes(1001).isEmpty());

    EXPECT_TRUE(ChannelUtil::SetChannelValue("callsign", "NEW", 1, "6"));
    EXPECT_EQ(ChannelUtil::GetCallsign(1002), "NEW");
    EXPECT_TRUE(ChannelUtil::SetChannelValue("channel.recpriority", "9", 1003));
    EXPECT_EQ(ChannelUtil::GetChannelValueInt("recpriority", 1, "7"), 9);
}

TEST_F(ChannelFieldsDB, ColumnNamesOutsideTheTableAreRefused)
{
    const QStringList before = Rows("SELECT * FROM channel ORDER BY chanid");
    QByteArray text = DatabaseLog([] {
        EXPECT_FALSE(ChannelUtil::SetChannelValue("callsign = 1 --", "x", 1, "5"));
        EXPECT_FALSE(ChannelUtil::SetChannelValue("visible=0 WHERE 1 OR chanid", "x", 1001));
        EXPECT_TRUE(ChannelUtil::GetChannelStringField(1001, "name, 1").isNull());
        EXPECT_TRUE(ChannelUtil::GetChannelValueStr("cardinput.inputname", 1, "5").isNull());
        EXPECT_EQ(ChannelUtil::GetChannelValueInt("(SELECT 5)", 1, "5"), -1);
    });
    EXPECT_EQ(Rows("SELECT * FROM channel ORDER BY chanid"), before);
    EXPECT_EQ(text.count("is not a column of channel"), 5) << text.constData();
    EXPECT_FALSE(text.contains("MSqlQuery::exec")) << text.constData();
}

TEST_F(ChannelFieldsDB, SameMultiplexRecordersAndConflicts)
{
    QByteArray text = DatabaseLog([] {
        EXPECT_TRUE(ChannelUtil::IsOnSameMultiplex(1, "5", "5"));
        EXPECT_FALSE(ChannelUtil::IsOnSameMultiplex(1, "", "5"));
        EXPECT_TRUE(ChannelUtil::GetValidRecorderList(0, "").isEmpty());
    });
    EXPECT_FALSE(text.contains("MSqlQuery::exec")) << text.constData();
    EXPECT_TRUE(ChannelUtil::IsOnSameMultiplex(1, "5", "6"));
    EXPECT_FALSE(ChannelUtil::IsOnSameMultiplex(1, "5", "7"));
    EXPECT_FALSE(ChannelUtil::IsOnSameMultiplex(2, "5", "6"));

    uint c1 = AddCard("MPEG", "a");
    uint c2 = AddCard("MPEG", "b");
    uint c3 = AddCard("MPEG", "c");
    AddInput(c1, "x", 1, 3);
    AddInput(c2, "y", 1, 1);
    AddInput(c3, "z", 1, 0);
    AddInput(c1, "w", 1, 1);
    AddInput(c3, "v", 2, 1);
    const QStringList want {QString::number(c2), QString::number(c1),
                            QString::number(c1)};
    EXPECT_EQ(ChannelUtil::GetValidRecorderList(1001, ""), want);
    EXPECT_EQ(ChannelUtil::GetValidRecorderList(0, "6"), want);
    EXPECT_EQ(ChannelUtil::GetValidRecorderList(2001, "ignored"),
              QStringList(QString::number(c3)));

    std::vector<uint32_t> both = ChannelUtil::GetConflicting("5");
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, std::vector<uint32_t>({1001, 2001}));
    EXPECT_EQ(ChannelUtil::GetConflicting("5", 2), std::vector<uint32_t>({2001}));
    EXPECT_TRUE(ChannelUtil::GetConflicting("99", 1).empty());
    HiddenTable hidden("channel");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_EQ(ChannelUtil::GetConflicting("5", 1), std::vector<uint32_t>({0}));
}

TEST_F(ChannelFieldsDB, PidCacheReadsAppendAndSort)
{
    ASSERT_TRUE(Exec("INSERT INTO pidcache VALUES (1001, 300, 2), (1001, 100, 2), "
                     "(1001, -1, 2), (1001, 200, -1), (1001, 100, 65537), "
                     "(1002, 50, 2)"));
    pid_cache_t pids {pid_cache_item_t(150, 9), pid_cache_item_t(100, 1)};
    EXPECT_TRUE(ChannelUtil::GetCachedPids(1001, pids));
    EXPECT_EQ(Describe(pids), "100:1 100:2 100:65537 150:9 300:2");
}

TEST_F(ChannelFieldsDB, PidCacheSavesKeepPermanentEntries)
{
    ASSERT_TRUE(Exec("INSERT INTO pidcache VALUES (1001, 300, 2), (1001, 100, 65536), "
                     "(1001, 400, 66048), (1002, 50, 2)"));
    const pid_cache_t given {pid_cache_item_t(500, 3), pid_cache_item_t(100, 4),
                             pid_cache_item_t(200, 5), pid_cache_item_t(200, 6)};
    EXPECT_TRUE(ChannelUtil::SaveCachedPids(1001, given));
    EXPECT_EQ(Describe(Pids(1001)), "100:65536 200:5 200:6 400:66048 500:3");
    EXPECT_EQ(Describe(given), "500:3 100:4 200:5 200:6");  // caller's order

    EXPECT_TRUE(ChannelUtil::SaveCachedPids(1001, given, true));
    EXPECT_EQ(Describe(Pids(1001)), "100:4 200:5 200:6 500:3");
    EXPECT_TRUE(ChannelUtil::SaveCachedPids(1001, pid_cache_t(), true));
    EXPECT_TRUE(Pids(1001).empty());
    EXPECT_EQ(Describe(Pids(1002)), "50:2");
}

TEST_F(ChannelFieldsDB, PidCacheFailuresKeepTheOldRows)
{
    ASSERT_TRUE(Exec("INSERT INTO pidcache VALUES (1001, 300, 2), (1001, 100, 65536)"));
    ASSERT_TRUE(AddFailTrigger("zt_pid_refused", "INSERT", "pidcache", "NEW.pid = 250"));
    {
        TriggerScope scope("zt_pid_refused");
        DebugLogCapture log;
        EXPECT_FALSE(ChannelUtil::SaveCachedPids(
            1001, {pid_cache_item_t(200, 1), pid_cache_item_t(250, 1)}));
        EXPECT_TRUE(log.Collect().contains("GetCachedPids -- insert"));
    }
    EXPECT_EQ(Describe(Pids(1001)), "100:65536 300:2");

    DebugLogCapture log;
    EXPECT_FALSE(ChannelUtil::SaveCachedPids(33001, {pid_cache_item_t(1, 1)}));
    EXPECT_TRUE(log.Collect().contains("channel id 33001"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM pidcache WHERE chanid <> 1001"), "0");
}

} // namespace
