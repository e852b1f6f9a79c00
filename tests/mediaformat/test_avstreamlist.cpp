#include <gtest/gtest.h>

#include "avstreamlist.h"
#include "tsdemuxtestutil.h"

using namespace tsdemux;
using mpegtest::PmtStream;

namespace {

const std::vector<PmtStream> kThree = { { 0x02, 0x101, {} }, { 0x04, 0x102, {} },
                                        { 0x04, 0x103, {} } };

uint8_t Seed(int pid, int repeat)
{
    return uint8_t(((pid & 0xf) << 4) | repeat);
}

Bytes ThreeStreams(int repeats)
{
    TsWriter w;
    for (int i = 0; i < repeats; ++i)
    {
        w.Pat({ { 1, 0x100 } });
        w.Pmt(0x100, 1, 0x101, kThree);
        for (const PmtStream &s : kThree)
            w.Pes(s.pid, s.type == 0x02 ? 0xe0 : 0xc0, Pattern(40, Seed(s.pid, i)), 9000 * (i + 1));
    }
    return w.m_out;
}

} // namespace

TEST(AvStreamList, RemovingAnUnknownIdChangesNothing)
{
    Demux d(ThreeStreams(1));
    ASSERT_EQ(0, d.Open());
    AvLogCapture log;
    av_remove_stream(d.Ctx(), 0x999, 1);
    EXPECT_EQ((std::vector<int> { 0x101, 0x102, 0x103 }), d.StreamIds());
    EXPECT_EQ("", log.Lines());
}

TEST(AvStreamList, RemovingTheMiddleStreamRenumbersTheRest)
{
    Demux d(ThreeStreams(1));
    ASSERT_EQ(0, d.Open());
    AVStream *third = d.Ctx()->streams[2];
    AvLogCapture log;
    av_remove_stream(d.Ctx(), 0x102, 1);
    ASSERT_EQ(2U, d.Ctx()->nb_streams);
    EXPECT_EQ(0, d.Ctx()->streams[0]->index);
    EXPECT_EQ(1, d.Ctx()->streams[1]->index);
    EXPECT_EQ(third, d.Ctx()->streams[1]);
    EXPECT_TRUE(log.Has("av_remove_stream 0x102\n"));
    EXPECT_TRUE(log.Has("av_remove_stream: removing... s->nb_streams=3 i=1\n"));
    EXPECT_TRUE(log.Has("av_remove_stream: mpegts_remove_stream\n"));
    EXPECT_TRUE(log.Has("closing filter for pid 0x102\n"));
    EXPECT_TRUE(log.Has("av_remove_stream: renumbering streams\n"));
}

TEST(AvStreamList, KeepingTheFilterKeepsTheStreamAway)
{
    Demux d(ThreeStreams(3));
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    av_remove_stream(d.Ctx(), 0x102, 0);
    const std::vector<ReadPacket> packets = d.ReadAll();
    // The repeated PMT still matches the tracked PIDs: no change, and the
    // removed stream's PES packets go nowhere.
    EXPECT_EQ(0, d.m_changes);
    EXPECT_EQ((std::vector<int> { 0x101, 0x103 }), d.StreamIds());
    ASSERT_EQ(6U, packets.size());
    for (const ReadPacket &p : packets)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(Pattern(40, Seed(0x102, i)), p.data);
    }
}

TEST(AvStreamList, AddingTakesARemovedRecordBackAndReplacesItsId)
{
    Demux d(ThreeStreams(1));
    ASSERT_EQ(0, d.Open());
    AVStream *audio = d.Ctx()->streams[1];
    av_remove_stream(d.Ctx(), 0x102, 0);
    // Under the video stream's id it replaces the video stream.
    EXPECT_EQ(audio, av_add_stream(d.Ctx(), audio, 0x101));
    EXPECT_EQ((std::vector<int> { 0x103, 0x101 }), d.StreamIds());
    EXPECT_EQ(1, audio->index);
    EXPECT_EQ(AVDISCARD_DEFAULT, audio->discard);
    EXPECT_EQ(AVRational({ 1, 90000 }).den, audio->time_base.den);

    AvLogCapture log;
    EXPECT_EQ(nullptr, av_add_stream(d.Ctx(), nullptr, 0x105));
    EXPECT_TRUE(log.Has("av_add_stream: Error, AVStream is NULL"));
    // A record the context never had is refused.
    EXPECT_EQ(nullptr, av_add_stream(d.Ctx(), d.Ctx()->streams[0], 0x105));
}

TEST(AvStreamList, AFullListRefusesAnotherStream)
{
    Demux d(ThreeStreams(1));
    ASSERT_EQ(0, d.Open());
    AVStream *audio = d.Ctx()->streams[1];
    av_remove_stream(d.Ctx(), 0x102, 0);
    while (d.Ctx()->nb_streams < 100)
        ASSERT_NE(nullptr, avformat_new_stream(d.Ctx(), nullptr));
    AvLogCapture log;
    EXPECT_EQ(nullptr, av_add_stream(d.Ctx(), audio, 0x500));
    EXPECT_TRUE(log.Has("av_add_stream: Error, (s->nb_streams >= MAX_STREAMS)"));
    EXPECT_EQ(100U, d.Ctx()->nb_streams);
    // The refused record is still freed with the context (LeakSanitizer).
}

TEST(AvStreamList, ManyPmtChangesAndAFailedOpenFreeEverything)
{
    // Run under LeakSanitizer in the sanitizer build: every change removes
    // three streams whose records live until the close.
    TsWriter w;
    w.Pat({ { 1, 0x100 } });
    for (int i = 0; i < 1000; ++i)
    {
        const uint16_t audio = uint16_t(0x102 + (i & 1));
        w.Pmt(0x100, 1, 0x101, { { 0x02, 0x101, {} }, { 0x04, audio, {} },
                                 { 0x0b, 0x200, {} } }, {}, uint8_t(i & 0x1f));
        w.Pes(audio, 0xc0, Pattern(30, uint8_t(i)), 9000 + i);
    }
    Demux d(w.m_out);
    ASSERT_EQ(0, d.Open());
    d.WatchChanges();
    d.ReadAll();
    EXPECT_EQ(999, d.m_changes);
    EXPECT_EQ(3U, d.Ctx()->nb_streams);
    EXPECT_EQ(2997U, d.Bridge()->m_removed.size());
    d.Close();

    // A PAT whose PMT never comes: the open fails after making filters.
    TsWriter bad;
    for (int i = 0; i < 20; ++i)
        bad.Pat({ { 1, 0x100 }, { 2, 0x200 } });
    Demux failing(bad.m_out);
    EXPECT_EQ(-1, failing.Open());
    EXPECT_EQ(nullptr, failing.Ctx());
}

TEST(AvStreamList, EstimatingTimingsKeepsWhatTheAnalysisFound)
{
    Demux d(ThreeStreams(2));
    ASSERT_EQ(0, d.Open());
    ASSERT_GE(avformat_find_stream_info(d.Ctx(), nullptr), 0);
    const int64_t duration = d.Ctx()->duration;
    const int64_t start = d.Ctx()->start_time;
    av_estimate_timings(d.Ctx(), 0);
    EXPECT_EQ(duration, d.Ctx()->duration);
    EXPECT_EQ(start, d.Ctx()->start_time);
}
