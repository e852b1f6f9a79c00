#include <gtest/gtest.h>

#include <QDateTime>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "recordinginfo.h"
#include "recordingquality.h"

namespace {

const QDateTime kStart(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);

QDateTime At(int secs) { return kStart.addSecs(secs); }

RecordingInfo Recording(int lengthSecs)
{
    RecordingInfo ri;
    ri.SetChanID(1005);
    ri.SetRecordingStartTime(kStart);
    ri.SetScheduledStartTime(kStart);
    ri.SetScheduledEndTime(At(lengthSecs));
    return ri;
}

// Settings come from session overrides, without a database.
class RecordingQualityTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = GetZorvDB()->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
    }
    void TearDown() override
    {
        GetZorvDB()->ClearOverrideSettingForSession("MinimumRecordingQuality");
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }
    bool m_wasIgnored {false};
};

TEST_F(RecordingQualityTest, GapsScoreByShareWhereAndHowLong)
{
    struct Case
    {
        const char *name;
        int         length;
        int         gapStart;
        int         gapEnd;
        double      score;
        bool        damaged;
    };
    const Case cases[] = {
        { "minute in the middle",    3600, 1800, 1860, 0.975, false },
        { "minute in the last 5 %",  3600, 3450, 3510, 0.9,   true  },
        { "five minutes, long gap",  3600, 1000, 1300, 0.375, true  },
        { "short glitch",            3600, 1800, 1803, 1.0 - 3.0 / 3600, false },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const RecordingInfo ri = Recording(c.length);
        RecordingQuality q(&ri, { RecordingGap(At(c.gapStart), At(c.gapEnd)) },
                           QDateTime(), QDateTime());
        EXPECT_NEAR(q.GetOverallScore(), c.score, 1e-9);
        EXPECT_EQ(q.IsDamaged(), c.damaged);
    }
}

TEST_F(RecordingQualityTest, LateFirstDataAndEarlyLastDataAddGaps)
{
    const RecordingInfo ri = Recording(1800);

    RecordingQuality late(&ri, {}, At(20), QDateTime());
    ASSERT_EQ(late.GetRecordingGaps().size(), 1);
    EXPECT_EQ(late.GetRecordingGaps()[0].GetStart(), kStart);
    EXPECT_EQ(late.GetRecordingGaps()[0].GetEnd(), At(20));
    EXPECT_NEAR(late.GetOverallScore(), 0.9667, 0.00005);

    // Fifteen seconds of tuning is no gap, at either end.
    RecordingQuality onTime(&ri, {}, At(15), At(1785));
    EXPECT_TRUE(onTime.GetRecordingGaps().empty());
    EXPECT_EQ(onTime.GetOverallScore(), 1.0);

    RecordingQuality early(&ri, {}, At(0), At(1700));
    ASSERT_EQ(early.GetRecordingGaps().size(), 1);
    EXPECT_EQ(early.GetRecordingGaps()[0].GetStart(), At(1700));
    EXPECT_EQ(early.GetRecordingGaps()[0].GetEnd(), At(1800));
}

TEST_F(RecordingQualityTest, GapsAreClippedToTheWindowAndMerged)
{
    RecordingInfo ri = Recording(3600);
    // The desired window is the narrower one.
    ri.SetDesiredStartTime(At(100));
    ri.SetDesiredEndTime(At(3500));

    const RecordingGaps in = {
        RecordingGap(At(0), At(50)),        // wholly before: dropped
        RecordingGap(At(80), At(130)),      // cut to start at 100
        RecordingGap(At(1000), At(1100)),
        RecordingGap(At(1050), At(1200)),   // overlaps: merged
        RecordingGap(At(1060), At(1070)),   // inside: swallowed
        RecordingGap(At(3450), At(3550)),   // cut to end at 3500
        RecordingGap(At(3520), At(3600)),   // wholly after: dropped
    };
    RecordingQuality q(&ri, in, QDateTime(), QDateTime());
    const RecordingGaps out = q.GetRecordingGaps();
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].GetStart(), At(100));
    EXPECT_EQ(out[0].GetEnd(), At(130));
    EXPECT_EQ(out[1].GetStart(), At(1000));
    EXPECT_EQ(out[1].GetEnd(), At(1200));
    EXPECT_EQ(out[2].GetStart(), At(3450));
    EXPECT_EQ(out[2].GetEnd(), At(3500));
}

TEST_F(RecordingQualityTest, AWindowUnderASecondWithGapsScoresZero)
{
    const RecordingInfo ri = Recording(0);
    RecordingQuality q(&ri, { RecordingGap(At(0), At(0)) }, QDateTime(),
                       QDateTime());
    EXPECT_EQ(q.GetOverallScore(), 0.0);
}

TEST_F(RecordingQualityTest, ContinuityErrorRateLowersTheScore)
{
    struct Case { int errors; int packets; double score; };
    const Case cases[] = {
        { 1, 100, 0.5 }, { 1, 500, 0.8 }, { 1, 2000, 1.0 }, { 5, 0, 1.0 },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.errors << "/" << c.packets);
        RecordingQuality q(nullptr, {}, QDateTime(), QDateTime());
        q.AddTSStatistics(c.errors, c.packets);
        EXPECT_DOUBLE_EQ(q.GetOverallScore(), c.score);
    }
}

TEST_F(RecordingQualityTest, ThresholdSettingDecidesDamageButLostBytesAlwaysDamage)
{
    const RecordingInfo ri = Recording(3600);
    RecordingQuality q(&ri, { RecordingGap(At(3450), At(3510)) }, QDateTime(),
                       QDateTime());
    ASSERT_TRUE(q.IsDamaged());
    GetZorvDB()->OverrideSettingForSession("MinimumRecordingQuality", "0");
    EXPECT_FALSE(q.IsDamaged());

    RecordingQuality lost(&ri, {}, QDateTime(), QDateTime());
    lost.AddLostBytes(188);
    EXPECT_TRUE(lost.IsDamaged());
    EXPECT_EQ(lost.GetOverallScore(), 0.5);
    EXPECT_TRUE(lost.toStringXML().contains(" lost_bytes=\"188\""));
}

TEST_F(RecordingQualityTest, XmlSummary)
{
    RecordingQuality none(nullptr, {}, QDateTime(), QDateTime());
    EXPECT_EQ(none.toStringXML(),
              "<RecordingQuality overall_score=\"1\" key=\"\" />");

    const RecordingInfo ri = Recording(3600);
    RecordingQuality q(&ri, { RecordingGap(At(1800), At(1860)) }, QDateTime(),
                       QDateTime());
    q.AddTSStatistics(2, 1000);
    q.AddLostBytes(376);
    EXPECT_EQ(q.toStringXML(),
              "<RecordingQuality overall_score=\"0.5\" key=\"1005_"
              "2026-03-01T20:00:00Z\" countinuity_error_count=\"2\" "
              "packet_count=\"1000\" lost_bytes=\"376\">\n"
              "    <Gap start=\"2026-03-01T20:30:00Z\" "
              "end=\"2026-03-01T20:31:00Z\" duration=\"60\" />\n"
              "</RecordingQuality>");
}

TEST(RecordingGap, TextAndOrderByStart)
{
    const RecordingGap a(At(10), At(500));
    const RecordingGap b(At(20), At(30));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_EQ(a.toString(),
              "<<2026-03-01T20:00:10Z to 2026-03-01T20:08:20Z>>");
}

} // namespace
