// Seeking by key frames: which key frame a rewind or fast forward lands
// on under the seek snap, how many frames are decoded beyond it, and
// decoding forward past the end of the map.
#include <gtest/gtest.h>

#include "DVD/dvdringbuffer.h"
#include "decodertesthelpers.h"
#include "logcapture.h"

using namespace dectest;

namespace
{
// Key frames 0, 15, 30, 45 at 0, 1000, 2000, 3000, with frame 40 played.
class KeyFrameSeek : public DecoderTest
{
  protected:
    void SetUp(void) override
    {
        DecoderTest::SetUp();
        m_dec->OpenFile(&m_rb, false, nullptr, 0);
        m_dec->SetMap(MARK_GOP_BYFRAME, 1,
                      {{0, 0}, {15, 1000}, {30, 2000}, {45, 3000}});
        m_dec->m_framesPlayed = m_dec->m_framesRead = 40;
        // The stored map never changes under these tests.
        m_dec->m_posmapStarted = true;
        m_dec->m_calls.clear();
    }

    std::vector<std::pair<long long, int>> Seeks(void) const
    {
        return m_rb.m_seeks;
    }

    SeekRingBuffer m_rb;
};
} // namespace

TEST_F(KeyFrameSeek, RewindLandsOnAKeyFrameWithinTheSnap)
{
    const struct
    {
        uint64_t snap;
        int64_t  wanted;
        int64_t  landing;
        long long pos;
        int      normal;
    } kCases[] = {
        // The key frame after is beyond the snap.
        {0, 20, 15, 1000, 5},
        // Within the snap but further than the one before.
        {20, 20, 15, 1000, 0},
        // Nearer than the one before, and before the frame played.
        {20, 25, 30, 2000, 0},
        // The initial snap: land on key frames, never decode on.
        {UINT64_MAX, 20, 15, 1000, 0},
        {UINT64_MAX, 0, 0, 0, 0},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "snap " << c.snap << " wanted " << c.wanted);
        m_dec->m_framesPlayed = m_dec->m_framesRead = 40;
        m_dec->SetSeekSnap(c.snap);
        m_dec->m_calls.clear();
        m_player.m_calls.clear();
        m_rb.m_seeks.clear();

        ASSERT_TRUE(m_dec->DoRewind(c.wanted, true));
        EXPECT_EQ(m_dec->GetFramesPlayed(), c.landing);
        EXPECT_EQ(m_dec->GetFramesRead(), c.landing);
        EXPECT_EQ(Seeks(), (std::vector<std::pair<long long, int>>{{c.pos, SEEK_SET}}));
        EXPECT_EQ(m_dec->m_calls.filter("SeekReset"),
                  QStringList(QString("SeekReset(%1, %2, 1, 1)")
                                  .arg(c.landing).arg(c.normal)));
        EXPECT_EQ(m_player.m_calls.filter("SetFramesPlayed"),
                  QStringList(QString("SetFramesPlayed(%1)").arg(c.landing + 1)));
    }

    // Without discarding frames the player is not told.
    m_player.m_calls.clear();
    ASSERT_TRUE(m_dec->DoRewind(20, false));
    EXPECT_EQ(m_player.Count("SetFramesPlayed"), 0);
}

TEST_F(KeyFrameSeek, RewindSkipsUnusableEntries)
{
    m_dec->SetMap(MARK_GOP_BYFRAME, 1,
                  {{0, 0}, {15, -1}, {30, -1}, {45, 3000}});
    m_dec->SetSeekSnap(0);
    ASSERT_TRUE(m_dec->DoRewindSeek(20));
    EXPECT_EQ(Seeks(), (std::vector<std::pair<long long, int>>{{3000, SEEK_SET}}));

    m_dec->SetMap(MARK_GOP_BYFRAME, 1, {{0, 0}, {15, -1}, {30, -1}});
    m_rb.m_seeks.clear();
    EXPECT_FALSE(m_dec->DoRewind(20, true));
    EXPECT_TRUE(m_rb.m_seeks.empty());
    EXPECT_EQ(m_dec->Count("SeekReset"), 0);
}

TEST_F(KeyFrameSeek, FastForwardWithinTheMap)
{
    m_dec->SetSeekSnap(0);

    // Behind the frame played it is a rewind.
    ASSERT_TRUE(m_dec->DoFastForward(35, true));
    EXPECT_EQ(m_dec->GetFramesPlayed(), 30);
    EXPECT_EQ(m_dec->m_calls.filter("SeekReset"), QStringList("SeekReset(30, 5, 1, 1)"));

    // The key frame before lies behind the frame played: no move, the
    // frames up to the wanted one are decoded on.
    m_dec->m_framesPlayed = m_dec->m_framesRead = 40;
    m_dec->m_calls.clear();
    m_rb.m_seeks.clear();
    ASSERT_TRUE(m_dec->DoFastForward(42, true));
    EXPECT_TRUE(m_rb.m_seeks.empty());
    EXPECT_EQ(m_dec->m_calls.filter("SeekReset"), QStringList("SeekReset(30, 2, 0, 1)"));
    EXPECT_EQ(m_dec->GetFramesPlayed(), 40);

    // A GOP map is searched by index: frame 20 matches index 1.
    m_dec->SetMap(MARK_GOP_START, 15, {{0, 0}, {1, 1000}, {2, 2000}, {3, 3000}});
    m_dec->m_framesPlayed = m_dec->m_framesRead = 0;
    m_dec->m_calls.clear();
    ASSERT_TRUE(m_dec->DoFastForward(20, true));
    EXPECT_EQ(m_rb.m_seeks.back(), std::make_pair(1000LL, int(SEEK_SET)));
    EXPECT_EQ(m_dec->m_calls.filter("SeekReset"), QStringList("SeekReset(15, 5, 1, 1)"));
}

TEST_F(KeyFrameSeek, FastForwardDecodesBeyondTheMap)
{
    m_dec->SetSeekSnap(0);
    m_dec->m_script = {{60, 60, 4000}};
    // Raw audio is not copied while decoding forward.
    m_dec->SetRawAudioState(true);

    ASSERT_TRUE(m_dec->DoFastForward(50, true));
    // From the last key frame, decode until the map covers the frame,
    // then seek with the extended map.
    EXPECT_EQ(m_rb.m_seeks,
              (std::vector<std::pair<long long, int>>{{3000, SEEK_SET}}));
    QStringList calls = m_dec->m_calls;
    int frame = calls.indexOf("GetFrame(0)");
    ASSERT_GE(frame, 0);
    EXPECT_EQ(calls.value(frame + 1), "SyncPositionMap");
    EXPECT_EQ(calls.filter("SeekReset"), QStringList("SeekReset(45, 5, 1, 1)"));
    EXPECT_TRUE(m_dec->GetRawAudioState());
    EXPECT_EQ(m_player.m_calls.filter("SetFramesPlayed"), QStringList("SetFramesPlayed(46)"));
}

TEST_F(KeyFrameSeek, FastForwardFarBeyondTheMapStopsAtItsEnd)
{
    m_dec->SetSeekSnap(0);
    PlaybackLogCapture log;
    ASSERT_TRUE(m_dec->DoFastForward(100, true));
    EXPECT_EQ(m_dec->GetFramesPlayed(), 45);
    EXPECT_EQ(m_dec->m_calls.filter("SeekReset"), QStringList("SeekReset(45, 0, 1, 1)"));
    EXPECT_EQ(m_dec->Count("GetFrame"), 0);
    EXPECT_TRUE(log.Collect().contains(
        "DoFastForward(): Desired frame is way past the end of the keyframe map!"));
}

TEST_F(KeyFrameSeek, FastForwardEndsWhereDecodingEnds)
{
    m_dec->SetSeekSnap(0);
    m_dec->SetRawAudioState(true);

    // The input ends before the frame.
    m_dec->m_script = {{50, 50, 3500}};
    EXPECT_FALSE(m_dec->DoFastForward(60, true));
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);
    EXPECT_EQ(m_dec->Count("SeekReset"), 0);
    EXPECT_TRUE(m_dec->GetRawAudioState());

    // A decoder that fails without ending the input gives up instead of
    // asking for frames for ever.
    m_dec->SetEof(false);
    m_dec->m_endWhenDry = false;
    m_dec->m_calls.clear();
    EXPECT_FALSE(m_dec->DoFastForward(70, true));
    EXPECT_EQ(m_dec->Count("GetFrame"), 1);
    EXPECT_EQ(m_dec->GetEof(), kEofStateNone);
    EXPECT_TRUE(m_dec->GetRawAudioState());
}

TEST_F(DecoderTest, SeeksNeedAMapAndASource)
{
    PlaybackLogCapture log;
    EXPECT_FALSE(m_dec->DoFastForward(10, true));
    EXPECT_FALSE(m_dec->DoRewind(10, true));

    SeekRingBuffer rb;
    m_dec->OpenFile(&rb, false, nullptr, 0);
    EXPECT_FALSE(m_dec->DoRewind(10, true));
    EXPECT_FALSE(m_dec->DoFastForward(10, true));
    EXPECT_EQ(m_dec->Count("SeekReset"), 0);
    EXPECT_TRUE(rb.m_seeks.empty());

    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("Dec: No ringBuffer yet, can't fast forward"));
    EXPECT_TRUE(out.contains("Dec: PosMap is empty, can't seek"));
}

TEST_F(DecoderTest, DiscEntriesAreIndexedByFrame)
{
    DVDRingBuffer dvd("/nonexistent/VIDEO_TS");
    m_dec->OpenFile(&dvd, false, nullptr, 0);
    m_dec->SetMap(MARK_GOP_START, 15, {{0, 0}, {300, 9000}});
    EXPECT_EQ(m_dec->GetLastMappedFrame(), 300);
}
