#include <gtest/gtest.h>

#include "channeldbtest.h"
#include "channelinfo.h"
#include "iptvtuningdata.h"

namespace {

TEST(ChannelInfoRecord, DefaultsCopiesAndIdLists)
{
    ChannelInfo c;
    EXPECT_EQ(c.chanid, 0U);
    EXPECT_EQ(c.contrast, 32768);
    EXPECT_EQ(c.hue, 32768);
    EXPECT_TRUE(c.visible);
    EXPECT_FALSE(c.useonairguide);
    EXPECT_EQ(c.commmethod, -1);
    EXPECT_FALSE(c.last_record.isValid());
    EXPECT_TRUE(c.GetSourceName().isNull());
    EXPECT_TRUE(c.GetCardIds().empty());

    ChannelInfo made("5", "ABC", 1005, 5, 1, 32767, false, "Alpha", "a.png", 2);
    EXPECT_EQ(made.mplexid, 0U);
    EXPECT_FALSE(made.visible);
    EXPECT_EQ(made.sourceid, 2U);

    made.mplexid = 32767;
    made.AddCardId(5);
    made.AddCardId(5);
    made.AddCardId(6);
    made.AddGroupId(3);
    made.SetSourceName("Cable");
    ChannelInfo copy(made);
    EXPECT_EQ(copy.mplexid, 0U);
    EXPECT_EQ(copy.GetCardIds(), std::vector<uint>({5, 6}));
    EXPECT_EQ(copy.GetSourceName(), "Cable");
    ChannelInfo assigned;
    assigned = made;
    EXPECT_EQ(assigned.mplexid, 0U);
    EXPECT_EQ(assigned.GetGroupIds(), std::vector<uint>({3}));
    InfoMap map;
    assigned.ToMap(map);
    EXPECT_EQ(map["mplexid"], "0");
    const ChannelInfo &self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.channum, "5");

    EXPECT_TRUE(made.RemoveCardId(5));
    EXPECT_FALSE(made.RemoveCardId(5));
    EXPECT_EQ(made.GetCardIds(), std::vector<uint>({6}));
    EXPECT_TRUE(made == 1005U);

    made.old_xmltvid = "kept";
    made.Init();
    EXPECT_EQ(made.channum, "5");
    EXPECT_EQ(made.callsign, "ABC");
    EXPECT_EQ(made.name, "Alpha");
    EXPECT_EQ(made.old_xmltvid, "kept");
    EXPECT_EQ(made.chanid, 0U);
    EXPECT_TRUE(made.visible);
    EXPECT_TRUE(made.GetCardIds().empty());
    EXPECT_TRUE(made.GetGroupIds().empty());
    EXPECT_TRUE(made.GetSourceName().isNull());
}

TEST(IPTVTuningDataRecord, TypeTextsAndDeviceName)
{
    IPTVTuningData none("udp://239.1.1.1:5000", 100, IPTVTuningData::FECNone,
                        "", 0, "", 0);
    EXPECT_EQ(none.GetFECTypeString(0), "data");
    EXPECT_TRUE(none.GetFECTypeString(1).isEmpty());
    IPTVTuningData smpte("udp://239.1.1.1:5000", 100, IPTVTuningData::FECSMPTE2022,
                         "udp://239.1.1.1:5002", 20, "udp://239.1.1.1:5004", 30);
    EXPECT_EQ(smpte.GetFECTypeString(2), "smpte2022-2");
    EXPECT_EQ(smpte.GetBitrate(2), 30U);
    EXPECT_EQ(smpte.GetDeviceName(),
              "[data]udp://239.1.1.1:5000[fectype]smpte2022-1"
              "[fec0]udp://239.1.1.1:5002[fec1]udp://239.1.1.1:5004");
    IPTVTuningData copy(smpte);
    EXPECT_EQ(copy.GetFECURL1(), smpte.GetFECURL1());
    EXPECT_EQ(IPTVTuningData().GetFECType(), IPTVTuningData::FECNone);
}

class ChannelInfoDB : public ChannelDBTest
{
  protected:
    void TearDown(void) override
    {
        if (!Available())
            return;
        Exec("DELETE FROM settings WHERE value IN ('ChannelFormat', 'LongChannelFormat')");
        gCoreContext->ClearSettingsCache();
        ChannelDBTest::TearDown();
    }
    static void Setting(const QString &key, const QString &value)
    {
        ASSERT_TRUE(Exec(QString("DELETE FROM settings WHERE value = '%1'").arg(key)));
        ASSERT_TRUE(Exec(QString("INSERT INTO settings (value, data, hostname) "
                                 "VALUES ('%1', '%2', NULL)").arg(key, value)));
        gCoreContext->ClearSettingsCache();
    }
};

TEST_F(ChannelInfoDB, FormattedNames)
{
    Exec("DELETE FROM settings WHERE value IN ('ChannelFormat', 'LongChannelFormat')");
    gCoreContext->ClearSettingsCache();
    ChannelInfo c("5", "ABC", 1005, 0, 0, 0, true, "Alpha", "", 0);
    EXPECT_EQ(c.GetFormatted(ChannelInfo::kChannelShort), "5 ABC");
    EXPECT_EQ(c.GetFormatted(ChannelInfo::kChannelLong), "5 Alpha");

    Setting("ChannelFormat", "");
    EXPECT_EQ(c.GetFormatted(ChannelInfo::kChannelShort), "");
    Setting("ChannelFormat", "<NUM> <num>-<sign>/<name> x");
    EXPECT_EQ(c.GetFormatted(ChannelInfo::kChannelShort), "<NUM> 5-ABC/Alpha x");
    Setting("LongChannelFormat", "no tokens");
    EXPECT_EQ(c.GetFormatted(ChannelInfo::ChannelFormat(3)), "no tokens");
}

TEST_F(ChannelInfoDB, SourceNameMapAndLoadedIds)
{
    uint src = AddSource("Cable");
    uint empty_src = AddSource("");
    ASSERT_TRUE(Exec(QString("UPDATE videosource SET name = '' WHERE sourceid = %1")
                     .arg(empty_src)));
    ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, sourceid, channum) VALUES "
                             "(1005, %1, '5'), (1006, %1, '6')").arg(src)));
    ASSERT_TRUE(Exec("INSERT INTO channelgroupnames (grpid, name) VALUES (4, 'Sports')"));
    ASSERT_TRUE(Exec("INSERT INTO channelgroup (chanid, grpid) VALUES (1005, 4), (1005, 9)"));
    uint a = AddCard("MPEG", "a");
    uint b = AddCard("MPEG", "b");
    AddInput(a, "Tuner", src);
    AddInput(a, "Other", src);
    AddInput(b, "Tuner", src);

    ChannelInfo c("5", "ABC", 1005, 0, 0, 0, false, "Alpha", "a.png", src);
    InfoMap map {{"channelgroupname", "untouched"}, {"other", "x"}};
    c.ToMap(map);
    EXPECT_EQ(map["channelgroupname"], "untouched");
    EXPECT_EQ(map["other"], "x");
    EXPECT_EQ(map["channelsourcename"], "Cable");
    EXPECT_EQ(map["channelvisible"], "No");
    EXPECT_EQ(map["channelid"], "1005");
    EXPECT_EQ(map["channelnumber"], "5");
    EXPECT_EQ(map["channeliconpath"], "a.png");

    c.LoadGroupIds();
    EXPECT_EQ(c.GetGroupIds(), std::vector<uint>({4, 9}));
    c.ToMap(map);
    EXPECT_EQ(map["channelgroupname"], "Sports");
    c.LoadCardIds();
    EXPECT_EQ(c.GetCardIds(), std::vector<uint>({a, b}));

    ChannelInfo lonely("6", "DEF", 1006, 0, 0, 0, true, "Delta", "", src);
    lonely.LoadGroupIds();
    EXPECT_EQ(lonely.GetGroupIds(), std::vector<uint>({0}));
    lonely.ToMap(map);
    EXPECT_EQ(map["channelgroupname"], "");
    EXPECT_EQ(map["channelvisible"], "Yes");

    ChannelInfo none;
    none.sourceid = src;
    none.LoadCardIds();
    EXPECT_TRUE(none.GetCardIds().empty());

    ChannelInfo unnamed;
    unnamed.sourceid = empty_src;
    EXPECT_FALSE(unnamed.GetSourceName().isNull());
    ChannelInfo missing;
    missing.sourceid = 999;
    EXPECT_TRUE(missing.GetSourceName().isNull());
    ASSERT_TRUE(Exec("INSERT INTO videosource (sourceid, name) VALUES (999, 'Late')"));
    EXPECT_EQ(missing.GetSourceName(), "Late");
}

} // namespace
