// Position and duration maps: the key-frame search, the conversions
// between frames and milliseconds around cut lists, and keeping the maps
// in step with the recorder and the stored maps.
#include <gtest/gtest.h>

#include "decodertesthelpers.h"
#include "livetvchain.h"
#include "logcapture.h"
#include "playercontext.h"
#include "remoteencoder.h"
#include "remoterecordertest.h"

using namespace dectest;

TEST_F(DecoderTest, FindPositionGivesTheEntriesAroundTheValue)
{
    int lower = 7;
    int upper = 7;
    // An empty map gives bounds callers must test.
    EXPECT_FALSE(m_dec->FindPosition(10, true, lower, upper));
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, -1);

    m_dec->SetMap(MARK_GOP_BYFRAME, 1, {{0, 0}, {15, 1000}, {30, 2000}});
    const struct
    {
        int64_t wanted;
        bool    exact;
        int     lower;
        int     upper;
    } kCases[] = {
        {15, true, 1, 1}, {20, false, 1, 2}, {40, false, 2, 2},
        {-5, false, 0, 0}, {0, true, 0, 0}, {29, false, 1, 2},
    };
    for (const auto &c : kCases)
    {
        EXPECT_EQ(m_dec->FindPosition(c.wanted, true, lower, upper), c.exact)
            << c.wanted;
        EXPECT_EQ(lower, c.lower) << c.wanted;
        EXPECT_EQ(upper, c.upper) << c.wanted;
    }

    // Not adjusted, the frame is divided by the distance first: frame 29
    // looks for index 1 and finds it.
    m_dec->SetMap(MARK_GOP_START, 15, {{0, 0}, {1, 1000}, {2, 2000}});
    PlaybackLogCapture log;
    EXPECT_TRUE(m_dec->FindPosition(29, false, lower, upper));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 1);
    EXPECT_TRUE(log.Collect().contains(
        "FindPosition(1, search not adjusted) --> [1:15(1000)]"));
}

TEST(DecoderMaps, TranslatePositionInterpolatesAndExtrapolates)
{
    const frm_offset_map_t map {{0, 0}, {100, 4000}};
    const struct
    {
        uint64_t key;
        float    ratio;
        uint64_t result;
    } kCases[] = {
        {50, 40.0F, 2000}, {100, 40.0F, 4000}, {0, 40.0F, 0},
        // Beyond the map: the last value plus the ratio, rounded.
        {150, 40.0F, 6000}, {150, 0.33F, 4017}, {101, 0.4F, 4000},
    };
    for (const auto &c : kCases)
    {
        EXPECT_EQ(DecoderBase::TranslatePosition(map, c.key, c.ratio), c.result)
            << c.key << " " << c.ratio;
    }
    // An empty map extrapolates from (0, 0).
    EXPECT_EQ(DecoderBase::TranslatePosition({}, 25, 33.4F), 835U);
    EXPECT_EQ(DecoderBase::TranslatePosition({}, 25, 1.0F), 25U);
    // A map that starts later interpolates from (0, 0) too.
    EXPECT_EQ(DecoderBase::TranslatePosition({{100, 4000}}, 50, 1.0F), 2000U);
}

TEST(DecoderMaps, CutListsRemoveTheirRegions)
{
    const MarkMap cut {{100, MARK_CUT_START}, {200, MARK_CUT_END}};
    const MarkMap cutFromStart {{100, MARK_CUT_END}};
    const MarkMap twoCuts {{100, MARK_CUT_START}, {200, MARK_CUT_END},
                           {300, MARK_CUT_START}, {350, MARK_CUT_END}};
    const struct
    {
        const MarkMap *cutlist;
        uint64_t       abs;
        uint64_t       rel;
    } kCases[] = {
        {&cut, 50, 50},           {&cut, 250, 150},
        {&cutFromStart, 150, 50}, {&twoCuts, 400, 250},
        {&twoCuts, 299, 199},
    };
    for (const auto &c : kCases)
    {
        EXPECT_EQ(DecoderBase::TranslatePositionAbsToRel(*c.cutlist, c.abs, {}, 1.0F),
                  c.rel) << c.abs;
        EXPECT_EQ(DecoderBase::TranslatePositionRelToAbs(*c.cutlist, c.rel, {}, 1.0F),
                  c.abs) << c.rel;
    }
    // A position inside a cut counts as its start.
    EXPECT_EQ(DecoderBase::TranslatePositionAbsToRel(cut, 150, {}, 1.0F), 100U);
    // With a duration map the cut is removed in milliseconds.
    const frm_offset_map_t durations {{0, 0}, {100, 4000}, {200, 8000},
                                      {300, 12000}};
    EXPECT_EQ(DecoderBase::TranslatePositionAbsToRel(cut, 250, durations, 40.0F),
              6000U);
}

TEST_F(DecoderTest, FrameAndMillisecondConversionsUseTheDurationMaps)
{
    m_dec->m_frameToDurMap = {{0, 0}, {100, 4000}, {200, 8000}};
    m_dec->m_durToFrameMap = {{0, 0}, {4000, 100}, {8000, 200}};
    const MarkMap cut {{100, MARK_CUT_START}, {150, MARK_CUT_END}};

    EXPECT_EQ(m_dec->TranslatePositionFrameToMs(50, 25.0F, {}), 2000U);
    EXPECT_EQ(m_dec->TranslatePositionFrameToMs(175, 25.0F, cut), 5000U);
    EXPECT_EQ(m_dec->TranslatePositionMsToFrame(5000, 25.0F, cut), 175U);
    EXPECT_EQ(m_dec->TranslatePositionMsToFrame(2000, 25.0F, {}), 50U);

    // Beyond the maps the fallback rate extrapolates; the first time the
    // maps are resynchronised, then not again within three seconds.
    m_dec->m_calls.clear();
    EXPECT_EQ(m_dec->TranslatePositionFrameToMs(250, 25.0F, {}), 10000U);
    EXPECT_EQ(m_dec->TranslatePositionFrameToMs(250, 25.0F, {}), 10000U);
    EXPECT_EQ(m_dec->Count("SyncPositionMap"), 1);
    EXPECT_EQ(m_dec->TranslatePositionMsToFrame(10000, 25.0F, {}), 250U);
    EXPECT_EQ(m_dec->Count("SyncPositionMap"), 1);
}

TEST_F(DecoderTest, DoNotSyncLeavesTheMapsAlone)
{
    m_pmap.m_maps[MARK_GOP_BYFRAME] = {{0, 0}, {15, 1000}};
    m_dec->m_dontSyncPositionMap = true;
    PlaybackLogCapture log;
    EXPECT_FALSE(m_dec->SyncPositionMap());
    EXPECT_FALSE(m_dec->m_lastPositionMapUpdate.isValid());
    EXPECT_FALSE(m_dec->HasPositionMap());
    EXPECT_TRUE(log.Collect().contains(
        "Resyncing position map. posmapStarted = 0 livetv(0) watchingRec(0)"));

    m_dec->m_dontSyncPositionMap = false;
    EXPECT_TRUE(m_dec->SyncPositionMap());
    EXPECT_TRUE(m_dec->m_lastPositionMapUpdate.isValid());
    EXPECT_EQ(m_dec->GetPositionMapSize(), 2U);
}

TEST_F(DecoderTest, PosMapFromEncAppendsOnlyWhatIsNew)
{
    m_dec->SetMap(MARK_GOP_START, 12, {{9, 900}, {10, 1000}});
    m_dec->m_frameToDurMap = {{120, 4800}};
    m_player.m_encoderMaps = [](uint64_t first, frm_offset_map_t &pos,
                                frm_offset_map_t &dur) {
        EXPECT_EQ(first, 11U);
        pos = {{10, 1}, {11, 1100}, {12, 1200}};
        dur = {{120, 1}, {132, 5280}, {144, 5760}};
        return true;
    };

    PlaybackLogCapture log;
    EXPECT_TRUE(m_dec->PosMapFromEnc());
    EXPECT_EQ(m_dec->Map(), (std::vector<std::vector<int64_t>>{
                                {9, 0, 900}, {10, 12, 1000}, {11, 24, 1100},
                                {12, 36, 1200}}));
    EXPECT_EQ(m_dec->m_indexOffset, 9);
    EXPECT_EQ(m_dec->m_frameToDurMap,
              frm_offset_map_t({{120, 4800}, {132, 5280}, {144, 5760}}));
    EXPECT_EQ(m_dec->m_durToFrameMap.value(5760), 144U);
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("Position map filled from Encoder to: 12"));
    EXPECT_TRUE(out.contains("Duration map filled from Encoder to: 144"));

    // An empty map takes everything from the start.
    m_dec->EmptyPositionMap();
    m_player.m_encoderMaps = [](uint64_t first, frm_offset_map_t &pos,
                                frm_offset_map_t &) {
        EXPECT_EQ(first, 0U);
        pos = {{0, 0}, {1, 100}};
        return true;
    };
    EXPECT_TRUE(m_dec->PosMapFromEnc());
    EXPECT_EQ(m_dec->GetPositionMapSize(), 2U);

    // Nothing to ask without a known distance, and nothing when the
    // player has nothing to give.
    m_dec->m_keyframeDist = -1;
    EXPECT_FALSE(m_dec->PosMapFromEnc());
    m_dec->m_keyframeDist = 12;
    m_player.m_encoderMaps = [](uint64_t, frm_offset_map_t &,
                                frm_offset_map_t &) { return false; };
    EXPECT_FALSE(m_dec->PosMapFromEnc());
}

TEST_F(DecoderTest, LiveSyncTakesTheEncoderAndFallsBackToTheStoredMap)
{
    m_dec->SetLiveTV(true);
    m_pmap.m_maps[MARK_GOP_START] = {{0, 0}, {1, 5000}};
    m_player.m_encoderMaps = [](uint64_t first, frm_offset_map_t &pos,
                                frm_offset_map_t &) {
        for (uint64_t i = first; i < 4; ++i)
            pos[i] = i * 5000;
        return true;
    };

    // First the stored map (which settles type and distance), then what
    // the recorder has beyond it; the player learns the new length.
    EXPECT_TRUE(m_dec->SyncPositionMap());
    EXPECT_EQ(m_dec->m_positionMapType, MARK_GOP_START);
    EXPECT_EQ(m_dec->m_keyframeDist, 15);
    EXPECT_EQ(m_dec->GetPositionMapSize(), 4U);
    EXPECT_EQ(m_dec->GetLastMappedFrame(), 45);
    EXPECT_TRUE(m_player.m_calls.contains("SetFileLength(1, 45)"));
    EXPECT_TRUE(m_player.m_calls.contains("SetKeyframeDistance(15)"));
    EXPECT_TRUE(m_dec->m_posmapStarted);
    EXPECT_TRUE(m_dec->m_recordingHasPositionMap);

    // Started: the stored map is not read again while the recorder
    // answers; without an answer it replaces the map.
    m_pmap.m_maps[MARK_GOP_START] = {{0, 0}, {1, 5000}, {2, 10000},
                                     {3, 15000}, {4, 20000}};
    EXPECT_FALSE(m_dec->SyncPositionMap());
    m_player.m_encoderMaps = [](uint64_t, frm_offset_map_t &,
                                frm_offset_map_t &) { return false; };
    EXPECT_TRUE(m_dec->SyncPositionMap());
    EXPECT_EQ(m_dec->GetPositionMapSize(), 5U);
}

TEST_F(DecoderTest, SaveTotalsNeedSomethingToSave)
{
    // Nothing decoded: nothing is stored (and no database is reached).
    m_dec->SaveTotalDuration();
    m_dec->SaveTotalFrames();
    m_dec->SetMap(MARK_GOP_BYFRAME, 1, {{0, 0}, {15, 1000}, {30, 2000}});
    m_dec->m_frameToDurMap = {{0, 0}, {15, 600}, {30, 1200}};
    EXPECT_EQ(m_dec->SavePositionMapDelta(10, 30), 2U);
    EXPECT_EQ(m_pmap.m_maps[MARK_GOP_BYFRAME],
              frm_offset_map_t({{15, 1000}, {30, 2000}}));
    EXPECT_EQ(m_pmap.m_maps[MARK_DURATION_MS],
              frm_offset_map_t({{15, 600}, {30, 1200}}));
}

// The player's side of the recorder's entries, over a recorder client.
class PlayerPosMapFromEnc : public RemoteRecorderTest
{
};

TEST_F(PlayerPosMapFromEnc, AsksTheRecorderOfARecordingBeingWritten)
{
    PlayerContext ctx("player");
    auto *player = new ZorvPlayer;
    ctx.SetPlayer(player);
    player->SetPlayerInfo(nullptr, nullptr, &ctx);

    frm_offset_map_t pos;
    frm_offset_map_t dur;
    // Neither live TV nor a recorder: nobody to ask.
    EXPECT_FALSE(player->PosMapFromEnc(0, pos, dur));
    // Live TV without a recorder is no better.
    player->SetLiveTV(true);
    EXPECT_FALSE(player->PosMapFromEnc(0, pos, dur));

    Owner().SetHandler([](const QStringList &req) {
        if (req.value(1) == "FILL_POSITION_MAP")
            return QStringList({"11", "1100", "12", "1200"});
        if (req.value(1) == "FILL_DURATION_MAP")
            return QStringList({"132", "5280"});
        return QStringList({"ok"});
    });
    ctx.SetRecorder(new RemoteEncoder(2, "127.0.0.1",
                                      static_cast<short>(Owner().Port())));
    QByteArray out;
    bool filled = false;
    {
        PlaybackLogCapture log;
        filled = player->PosMapFromEnc(11, pos, dur);
        out = log.Collect();
    }
    ASSERT_TRUE(filled);
    EXPECT_EQ(pos, frm_offset_map_t({{11, 1100}, {12, 1200}}));
    EXPECT_EQ(dur, frm_offset_map_t({{132, 5280}}));
    EXPECT_TRUE(out.contains("Filling position map from 11 to end"));
    QList<QStringList> commands = Commands(Owner());
    ASSERT_GE(commands.size(), 2);
    EXPECT_EQ(commands[commands.size() - 2],
              QStringList({"QUERY_RECORDER 2", "FILL_POSITION_MAP", "11", "-1"}));

    // A later recording in the live-TV chain: its entries would not fit.
    class LaterChain : public LiveTVChain
    {
      public:
        bool HasNext(void) const override { return true; }
    };
    auto *chain = new LaterChain;
    ctx.SetTVChain(chain);
    EXPECT_FALSE(player->PosMapFromEnc(11, pos, dur));
}
