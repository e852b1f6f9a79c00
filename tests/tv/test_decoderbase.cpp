// The state every decoder shares: what a new decoder reports, the reset
// and file-change steps, the order in which the player opens a decoder,
// and the dummy decoder.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "decodertesthelpers.h"
#include "dummydecoder.h"
#include "logcapture.h"
#include "playercontext.h"

using namespace dectest;

namespace
{
// A player whose probe finds the scripted decoder.
class ScriptedPlayer : public RecordingPlayer
{
  public:
    void CreateDecoder(char *, int) override
    {
        auto *dec = new ScriptedDecoder(this, ProgramInfo());
        dec->m_openResult = m_openResult;
        m_made = dec;
        SetDecoder(dec);
    }

    ScriptedDecoder *m_made {nullptr};
    int              m_openResult {0};
};
} // namespace

TEST_F(DecoderTest, FreshDecoderState)
{
    const ScriptedDecoder &d = *m_dec;
    EXPECT_EQ(d.GetEof(), kEofStateNone);
    EXPECT_EQ(d.GetFramesPlayed(), 0);
    EXPECT_EQ(d.GetFramesRead(), 0);
    EXPECT_DOUBLE_EQ(d.GetFPS(), 29.97);
    EXPECT_EQ(d.m_currentWidth, 640);
    EXPECT_EQ(d.m_currentHeight, 480);
    EXPECT_FLOAT_EQ(d.m_currentAspect, 1.33333F);
    EXPECT_EQ(d.GetNominalBitrate(), 4000U);
    EXPECT_EQ(d.GetSeekSnap(), UINT64_MAX);
    EXPECT_EQ(d.m_keyframeDist, -1);
    EXPECT_EQ(d.m_positionMapType, MARK_UNSET);
    EXPECT_FALSE(d.IsErrored());
    EXPECT_FALSE(d.HasPositionMap());

    for (uint type = 0; type < kTrackTypeCount; ++type)
    {
        int expected = type == kTrackTypeAudio ? 1
                     : type == kTrackTypeCC608 ? 2 : 0;
        EXPECT_EQ(m_dec->GetTrackCount(type), expected) << type;
        EXPECT_EQ(d.GetTrack(type), -1) << type;
    }
    EXPECT_EQ(d.m_tracks[kTrackTypeCC608][0].m_streamId, 1);
    EXPECT_EQ(d.m_tracks[kTrackTypeCC608][1].m_streamId, 3);
    EXPECT_EQ(d.m_tracks[kTrackTypeCC608][1].m_languageIndex, 2);
    EXPECT_EQ(d.m_tracks[kTrackTypeAudio][0].m_streamIndex, 0);
    EXPECT_EQ(d.m_tracks[kTrackTypeAudio][0].m_language, 0);
    // The track a selection wanted is the empty record until one is made.
    EXPECT_EQ(d.m_wantedTrack[kTrackTypeAudio].m_language, -2);
    EXPECT_EQ(d.m_selectedTrack[kTrackTypeAudio].m_streamIndex, -1);

    // The end-of-file state as a decoder and as the player store it; a
    // decoder without chapters answers with the frames played.
    m_dec->SetEof(true);
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);
    m_dec->SetEofState(kEofStateSwitching);
    EXPECT_EQ(m_dec->GetEof(), kEofStateSwitching);
    m_dec->m_framesPlayed = 77;
    EXPECT_EQ(m_dec->GetChapter(3), 77);
    EXPECT_EQ(m_dec->GetNumChapters(), 0);
}

TEST_F(DecoderTest, ResetRunsItsStepsInOrder)
{
    m_dec->SetMap(MARK_GOP_BYFRAME, 1, {{0, 0}, {15, 1000}});
    m_dec->m_framesPlayed = m_dec->m_framesRead = 15;
    m_dec->m_totalDuration = AVRational{3, 2};
    m_dec->m_dontSyncPositionMap = true;
    m_dec->SetWaitingForChange(true);
    m_dec->SetEof(true);
    m_dec->m_calls.clear();

    {
        PlaybackLogCapture log;
        m_dec->Reset(false, false, false);
        EXPECT_TRUE(log.Collect().contains("Dec: Reset: Video 0, Seek 0, File 0"));
    }
    EXPECT_TRUE(m_dec->m_calls.isEmpty());
    EXPECT_EQ(m_dec->GetFramesPlayed(), 15);
    EXPECT_TRUE(m_dec->IsWaitingForChange());

    m_dec->Reset(true, true, true);
    EXPECT_EQ(m_dec->m_calls, QStringList({"SeekReset(0, 0, 1, 1)",
                                           "EmptyPositionMap",
                                           "SetEofState(0)"}));
    EXPECT_EQ(m_dec->GetFramesPlayed(), 0);
    EXPECT_EQ(m_dec->GetFramesRead(), 0);
    EXPECT_EQ(m_dec->m_totalDuration.num, 0);
    EXPECT_EQ(m_dec->m_totalDuration.den, 1);
    EXPECT_FALSE(m_dec->m_dontSyncPositionMap);
    EXPECT_FALSE(m_dec->HasPositionMap());
    EXPECT_FALSE(m_dec->IsWaitingForChange());
    EXPECT_EQ(m_dec->GetEof(), kEofStateNone);
}

TEST_F(DecoderTest, SetWatchingRecordingSyncsWhenTheRecordingFinishes)
{
    const struct
    {
        bool before;
        bool after;
        int  syncs;
    } kCases[] = {{true, false, 1}, {false, false, 0}, {false, true, 0},
                  {true, true, 0}};
    for (const auto &c : kCases)
    {
        m_dec->SetWatchingRecording(c.before);
        m_dec->m_posmapStarted = true;
        m_dec->m_calls.clear();
        m_dec->SetWatchingRecording(c.after);
        EXPECT_EQ(m_dec->Count("SyncPositionMap"), c.syncs)
            << c.before << " -> " << c.after;
        EXPECT_FALSE(m_dec->m_posmapStarted);
    }
}

TEST_F(DecoderTest, FileChangedStartsTheNextFileAfresh)
{
    m_dec->SetMap(MARK_GOP_BYFRAME, 1, {{0, 0}, {15, 1000}});
    m_dec->m_framesPlayed = m_dec->m_framesRead = 15;
    m_dec->SetWaitingForChange(true);

    m_dec->FileChanged();
    EXPECT_FALSE(m_dec->HasPositionMap());
    EXPECT_EQ(m_dec->GetFramesPlayed(), 0);
    EXPECT_EQ(m_dec->GetFramesRead(), 0);
    EXPECT_FALSE(m_dec->IsWaitingForChange());
    EXPECT_TRUE(m_dec->m_justAfterChange);
    EXPECT_EQ(m_player.Count("FileChangedCallback"), 1);
}

TEST_F(DecoderTest, PlayerOpensADecoderInItsOrder)
{
    PlayerContext ctx("player");
    auto *player = new ScriptedPlayer;
    ctx.SetPlayer(player);
    ctx.SetRingBuffer(new SeekRingBuffer);
    player->SetPlayerInfo(nullptr, nullptr, &ctx);
    player->SetWatchingRecording(true);

    // The player's modes reach the decoder before it opens; a positive
    // answer means the position map is complete.
    player->m_openResult = 1;
    EXPECT_EQ(player->OpenFile(), 1);
    ASSERT_TRUE(player->m_made);
    QStringList calls = player->m_made->m_calls;
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].startsWith("OpenFile(0, "));
    EXPECT_EQ(calls[1], "snap 0 live 0 watching 1 transcoding 0");
    EXPECT_TRUE(player->HasFullPositionMap());

    player->m_openResult = -1;
    EXPECT_EQ(player->OpenFile(), -1);

    // The dummy decoder opens without a source.
    EXPECT_EQ(player->OpenDummy(), 0);
    EXPECT_EQ(player->GetDecoder()->GetDecoderName(), "dummy");
}

TEST_F(DecoderTest, PlayerRefusesAnErroredDecoder)
{
    class ErroredDecoder : public ScriptedDecoder
    {
      public:
        using ScriptedDecoder::ScriptedDecoder;
        void Fail(void) { m_errored = true; }
    };
    class Player : public RecordingPlayer
    {
      public:
        void CreateDecoder(char *, int) override
        {
            auto *dec = new ErroredDecoder(this, ProgramInfo());
            dec->Fail();
            SetDecoder(dec);
        }
    };

    PlayerContext ctx("player");
    auto *player = new Player;
    ctx.SetPlayer(player);
    ctx.SetRingBuffer(new SeekRingBuffer);
    player->SetPlayerInfo(nullptr, nullptr, &ctx);

    PlaybackLogCapture log;
    EXPECT_EQ(player->OpenFile(), -1);
    EXPECT_EQ(player->GetDecoder(), nullptr);
    EXPECT_TRUE(log.Collect().contains("Could not initialize A/V decoder."));
}

TEST(DummyDecoder, PlaysNothing)
{
    PMapDBReplacement pmap;
    ProgramInfo pginfo;
    pginfo.SetPositionMapDBReplacement(&pmap);
    pmap.m_maps[MARK_GOP_BYFRAME] = {{0, 0}, {15, 1000}};
    RecordingPlayer player;
    player.SetVideoParams(64, 48, 25.0);
    player.CreateVideoFrames(4);
    DummyDecoder dec(&player, pginfo);

    SeekRingBuffer rb;
    EXPECT_EQ(dec.OpenFile(&rb, false, nullptr, 0), 0);
    EXPECT_TRUE(rb.m_seeks.empty());

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(dec.GetFrame(kDecodeAV));
    // It waits instead of returning at once, so a player loop idles.
    EXPECT_GE(timer.elapsed(), 9);
    EXPECT_EQ(player.GetFreeVideoFrames(), 4);
    EXPECT_TRUE(player.GetDecodedVideoFrames().isEmpty());

    // A stored map is never loaded.
    EXPECT_FALSE(dec.SyncPositionMap());
    EXPECT_FALSE(dec.HasPositionMap());
    EXPECT_TRUE(dec.LastFrameIsKey());
    EXPECT_EQ(dec.UpdateStoredFrameNum(12), 0);
    EXPECT_EQ(dec.GetDecoderName(), "dummy");
    EXPECT_EQ(dec.GetVideoCodecID(), kCodec_NONE);
}
