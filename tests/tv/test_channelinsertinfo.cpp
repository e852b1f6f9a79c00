#include <gtest/gtest.h>

#include "channeldbtest.h"
#include "channelinsertinfo.h"
#include "logcapture.h"

namespace {

ChannelInsertInfo Service(uint major, uint minor, uint onid, uint sdt_tsid,
                          uint pat_tsid, uint sid, const QString &si)
{
    ChannelInsertInfo c;
    c.atsc_major_channel = major;
    c.atsc_minor_channel = minor;
    c.orig_netid = onid;
    c.sdt_tsid = sdt_tsid;
    c.pat_tsid = pat_tsid;
    c.service_id = sid;
    c.si_standard = si;
    return c;
}

TEST(ChannelInsertInfo, MergeFillsGapsOnly)
{
    ChannelInsertInfo mine;
    mine.chan_num = "0";
    mine.si_standard = "mpeg";
    mine.in_pmt = true;
    mine.service_id = 7;
    mine.callsign = "MINE";

    ChannelInsertInfo other;
    other.chan_num = "5-1";
    other.si_standard = "dvb";
    other.service_id = 9;
    other.netid = 4;
    other.callsign = "OTHER";
    other.icon = "icon.png";
    other.in_pat = true;
    other.is_encrypted = true;
    other.hidden = true;
    other.use_on_air_guide = true;
    other.decryption_status = 2;

    mine.ImportExtraInfo(other);
    EXPECT_EQ(mine.chan_num, "5-1");
    EXPECT_EQ(mine.si_standard, "dvb");
    EXPECT_EQ(mine.service_id, 7U);
    EXPECT_EQ(mine.netid, 4U);
    EXPECT_EQ(mine.callsign, "MINE");
    EXPECT_EQ(mine.icon, "icon.png");
    EXPECT_TRUE(mine.in_pat);
    EXPECT_TRUE(mine.in_pmt);
    EXPECT_TRUE(mine.is_encrypted);
    EXPECT_FALSE(mine.hidden);
    EXPECT_FALSE(mine.use_on_air_guide);
    EXPECT_EQ(mine.decryption_status, 2);

    ChannelInsertInfo kept;
    kept.chan_num = "7";
    kept.si_standard = "atsc";
    kept.decryption_status = 1;
    ChannelInsertInfo blank;
    kept.ImportExtraInfo(other);
    kept.ImportExtraInfo(blank);
    EXPECT_EQ(kept.chan_num, "7");
    EXPECT_EQ(kept.si_standard, "atsc");
    EXPECT_EQ(kept.decryption_status, 1);
    EXPECT_TRUE(kept.in_pat);

    // Copies own their texts.
    ChannelInsertInfo copy(other);
    copy.callsign[0] = 'X';
    EXPECT_EQ(other.callsign, "OTHER");
}

TEST(ChannelInsertInfo, SameService)
{
    struct Case { ChannelInsertInfo a, b; bool strict, relaxed; };
    const Case cases[] = {
        {Service(5, 1, 1, 2, 3, 4, "atsc"), Service(5, 1, 9, 9, 9, 9, "atsc"), true, true},
        {Service(0, 1, 1, 2, 3, 4, "atsc"), Service(0, 1, 9, 9, 9, 9, "atsc"), false, false},
        {Service(0, 0, 0, 0, 3, 4, "dvb"), Service(0, 0, 0, 0, 8, 4, "dvb"), true, true},
        {Service(0, 0, 0, 1, 3, 4, "dvb"), Service(0, 0, 0, 2, 3, 4, "dvb"), true, true},
        {Service(0, 0, 1, 1, 3, 4, "atsc"), Service(0, 0, 2, 1, 3, 4, "atsc"), false, false},
        {Service(0, 0, 1, 1, 3, 4, "dvb"), Service(0, 0, 2, 1, 3, 4, "dvb"), false, true},
        {Service(0, 0, 1, 1, 3, 4, "atsc"), Service(0, 0, 2, 1, 3, 4, ""), false, true},
        {Service(0, 0, 1, 1, 3, 4, "dvb"), Service(0, 0, 2, 1, 3, 5, "dvb"), false, false},
    };
    int i = 0;
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.a.IsSameChannel(c.b), c.strict) << "case " << i;
        EXPECT_EQ(c.a.IsSameChannel(c.b, true), c.relaxed) << "case " << i;
        ++i;
    }
}

using ScanSaveDB = ChannelDBTest;

TEST_F(ScanSaveDB, SaveScanWritesEveryField)
{
    EXPECT_TRUE(ChannelInsertInfo().SaveScan(3, 4));
    EXPECT_EQ(Rows("SELECT * FROM channelscan_channel"),
              QStringList("4|3|0|0|0||||0|0|0|0|0|0|||||0|0|0|0|0|0||0|0|0|0|0|0|0|0|0|0|0|0|"));

    ChannelInsertInfo full(12, 2, 1005, "CS", "Service", "5-1", 33, 5, 1,
                           true, true, true, "21", "i.png", "ATSC", "x.id",
                           101, 102, 103, 104, 105, 106, "atsc",
                           true, true, true, true, true, true, true, true,
                           true, true, true, 2, "auth");
    ASSERT_TRUE(Exec("TRUNCATE TABLE channelscan_channel"));
    EXPECT_TRUE(full.SaveScan(8, 9));
    EXPECT_EQ(Rows("SELECT * FROM channelscan_channel"),
              QStringList("9|8|12|2|1005|CS|Service|5-1|33|5|1|1|1|1|21|i.png|ATSC|"
                          "x.id|101|102|103|104|105|106|atsc|1|1|1|1|1|1|1|1|1|1|1|2|auth"));

    ChannelInsertInfo wide = full;
    wide.mplex_id = 40000;
    ASSERT_TRUE(Exec("TRUNCATE TABLE channelscan_channel"));
    DebugLogCapture log;
    EXPECT_FALSE(wide.SaveScan(8, 9));
    EXPECT_TRUE(log.Collect().contains("multiplex id 40000"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channelscan_channel"), "0");

    HiddenTable hidden("channelscan_channel");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_FALSE(full.SaveScan(1, 1));
}

} // namespace
