// Track lists: selecting by hand and in turn, describing, adding, and
// the automatic choice by wanted track, forced flag and the user's
// languages.
#include <gtest/gtest.h>

#include "core/zorvcorecontext.h"
#include "decodertesthelpers.h"
#include "locale/iso639.h"
#include "logcapture.h"

using namespace dectest;

namespace
{
int Key(const char *lang)
{
    return iso639_str3_to_key(lang);
}

// The user prefers German, then English.
class DecoderTracks : public DecoderTest
{
  protected:
    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        gCoreContext->OverrideSettingForSession("ISO639Language0", "ger");
        gCoreContext->OverrideSettingForSession("ISO639Language1", "eng");
        iso639_clear_language_list();
        DecoderTest::SetUp();
    }
    void TearDown(void) override
    {
        m_dec.reset();
        gCoreContext->ClearOverrideSettingForSession("ISO639Language0");
        gCoreContext->ClearOverrideSettingForSession("ISO639Language1");
        iso639_clear_language_list();
    }

    void SetTracks(uint type, const DecoderStreamList &tracks)
    {
        m_dec->m_tracks[type] = tracks;
    }
};
} // namespace

TEST_F(DecoderTracks, SetTrackSelectsOrClears)
{
    SetTracks(kTrackTypeAudio, {{1, Key("eng"), 0, 0x81, 2},
                                {2, Key("ger"), 0, 0x82, 6}});
    EXPECT_EQ(m_dec->SetTrack(kTrackTypeAudio, 1), 1);
    EXPECT_EQ(m_dec->m_selectedTrack[kTrackTypeAudio].m_streamIndex, 2);
    EXPECT_EQ(m_dec->m_wantedTrack[kTrackTypeAudio].m_streamIndex, 2);

    // -1 selects none and keeps the wanted track.
    EXPECT_EQ(m_dec->SetTrack(kTrackTypeAudio, -1), -1);
    EXPECT_EQ(m_dec->GetTrack(kTrackTypeAudio), -1);
    EXPECT_EQ(m_dec->m_selectedTrack[kTrackTypeAudio].m_streamIndex, -1);
    EXPECT_EQ(m_dec->m_wantedTrack[kTrackTypeAudio].m_streamIndex, 2);

    // Out of range: 0, and nothing changes.
    EXPECT_EQ(m_dec->SetTrack(kTrackTypeAudio, 5), 0);
    EXPECT_EQ(m_dec->GetTrack(kTrackTypeAudio), -1);
    EXPECT_EQ(m_dec->SetTrack(kTrackTypeCount, 0), 0);
    EXPECT_EQ(m_dec->GetTrackCount(kTrackTypeTextSubtitle), 0);
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 2), QString());
    EXPECT_EQ(m_dec->GetTrackInfo(kTrackTypeAudio, 2).m_language, -2);
    EXPECT_EQ(m_dec->GetTrackLanguageKey(kTrackTypeAudio, 2), 0);
}

TEST_F(DecoderTracks, NextAndPrevWrapAround)
{
    SetTracks(kTrackTypeSubtitle, {{1, 0, 0, 1, 0}, {2, 0, 0, 2, 0},
                                   {3, 0, 0, 3, 0}});
    const struct
    {
        int current;
        int dir;
        int result;
    } kCases[] = {{2, 1, 0}, {0, -1, 2}, {-1, 1, 0}, {-1, -1, 2}, {1, 1, 2},
                  {1, 0, 0}};
    for (const auto &c : kCases)
    {
        m_dec->SetTrack(kTrackTypeSubtitle, c.current);
        EXPECT_EQ(m_dec->ChangeTrack(kTrackTypeSubtitle, c.dir), c.result)
            << c.current << " " << c.dir;
        EXPECT_EQ(m_dec->GetTrack(kTrackTypeSubtitle), c.result);
    }
    // No tracks: none selected.
    EXPECT_EQ(m_dec->NextTrack(kTrackTypeTeletextMenu), -1);
}

TEST_F(DecoderTracks, ForcedSubtitlesAndLanguagesDecide)
{
    ASSERT_EQ(m_dec->m_languagePreference,
              std::vector<int>({Key("ger"), Key("eng")}));
    const DecoderStreamList subs {
        {10, Key("eng"), 0, 10, 0, false, false, true},
        {11, Key("ger"), 0, 11, 0},
        {12, Key("fre"), 0, 12, 0},
    };

    const struct
    {
        bool favoured;
        int  selected;
    } kCases[] = {{true, 0}, {false, 1}};
    for (const auto &c : kCases)
    {
        SetTracks(kTrackTypeSubtitle, subs);
        m_player.m_forcedFavored = c.favoured;
        m_player.m_calls.clear();
        PlaybackLogCapture log;
        EXPECT_EQ(m_dec->AutoSelectTrack(kTrackTypeSubtitle), c.selected);
        EXPECT_EQ(m_dec->GetTrack(kTrackTypeSubtitle), c.selected);
        EXPECT_EQ(m_dec->m_selectedTrack[kTrackTypeSubtitle].m_streamIndex,
                  10 + c.selected);
        EXPECT_EQ(m_player.m_calls, QStringList("TracksChanged(3)"));
        QString lang = c.selected == 0 ? "English" : "German";
        int key = c.selected == 0 ? Key("eng") : Key("ger");
        EXPECT_TRUE(log.Collect().contains(
            QString("Dec: Selected track #%1 (type 3) in the %2 language(%3)")
                .arg(c.selected + 1).arg(lang).arg(key).toUtf8()));

        // A valid selection stands.
        m_player.m_calls.clear();
        EXPECT_EQ(m_dec->AutoSelectTrack(kTrackTypeSubtitle), c.selected);
        EXPECT_TRUE(m_player.m_calls.isEmpty());
        m_dec->SetTrack(kTrackTypeSubtitle, -1);
        m_dec->m_wantedTrack[kTrackTypeSubtitle] = DecoderStreamInfo();
    }

    // No tracks: nothing selected.
    SetTracks(kTrackTypeSubtitle, {});
    EXPECT_EQ(m_dec->AutoSelectTrack(kTrackTypeSubtitle), -1);
    EXPECT_EQ(m_dec->m_selectedTrack[kTrackTypeSubtitle].m_streamIndex, -1);
}

TEST_F(DecoderTracks, ReselectionFollowsTheWantedTrack)
{
    // The wanted track's language, and among its tracks the wanted index;
    // without a matching index the last of that language.
    const struct
    {
        int wantedIndex;
        int selected;
    } kCases[] = {{1, 1}, {5, 2}};
    for (const auto &c : kCases)
    {
        SetTracks(kTrackTypeAudio, {{0, Key("fre"), 0, 1, 2},
                                    {1, Key("fre"), 1, 2, 2},
                                    {2, Key("fre"), 2, 3, 2},
                                    {3, Key("ger"), 0, 4, 2}});
        m_dec->SetTrack(kTrackTypeAudio, -1);
        m_dec->m_wantedTrack[kTrackTypeAudio] =
            DecoderStreamInfo(7, Key("fre"), c.wantedIndex, 9, 2);
        EXPECT_EQ(m_dec->AutoSelectTrack(kTrackTypeAudio), c.selected)
            << c.wantedIndex;
        // A wanted track that exists is kept.
        EXPECT_EQ(m_dec->m_wantedTrack[kTrackTypeAudio].m_streamIndex, 7);
    }

    // A first automatic choice becomes the wanted track.
    SetTracks(kTrackTypeCC708, {{-1, 0, 0, 1, 0}});
    EXPECT_EQ(m_dec->AutoSelectTrack(kTrackTypeCC708), 0);
    EXPECT_EQ(m_dec->m_wantedTrack[kTrackTypeCC708].m_streamId, 1);
}

TEST_F(DecoderTracks, DescriptionsNamesAndAdding)
{
    SetTracks(kTrackTypeAudio, {{1, Key("ger"), 0, 1, 2},
                                {2, Key("eng"), 0, 2, 2},
                                {3, 0, 0, 3, 2}});
    EXPECT_EQ(m_dec->GetTracks(kTrackTypeAudio),
              QStringList({"Audio track 1: German", "Audio track 2: English",
                           "Audio track 3"}));
    // Captions are numbered by their channel.
    EXPECT_EQ(m_dec->GetTracks(kTrackTypeCC608), QStringList({"CC 1", "CC 3"}));
    EXPECT_EQ(m_dec->GetTrackLanguageKey(kTrackTypeCC608, 1), 2);

    const struct
    {
        const char *action;
        int         type;
    } kActions[] = {
        {"AUDIO", kTrackTypeAudio}, {"NEXTVIDEO", -1}, {"VIDEO", kTrackTypeVideo},
        {"SUBTITLE1", kTrackTypeSubtitle}, {"CC608", kTrackTypeCC608},
        {"CC708", kTrackTypeCC708}, {"TTC", kTrackTypeTeletextCaptions},
        {"TTM", kTrackTypeTeletextMenu}, {"TFL", kTrackTypeTextSubtitle},
        {"RAWTEXT", kTrackTypeRawText}, {"audio", -1}, {"", -1},
    };
    for (const auto &a : kActions)
        EXPECT_EQ(toTrackType(a.action), a.type) << a.action;
    EXPECT_EQ(toTrackType("CC708"), 5);
    EXPECT_EQ(toTrackType("TFL"), 11);
    EXPECT_EQ(toString(kTrackTypeCC708), "ATSC CC");
    EXPECT_EQ(toString(kTrackTypeAttachment), "Track");
    EXPECT_EQ(toString(kAudioTypeCommentary), "Commentary");
    EXPECT_EQ(toString(AudioTrackType(42)), "Normal");

    // A second track of the same stream id is not added; a new one is,
    // and the player hears of it.
    m_player.m_calls.clear();
    EXPECT_FALSE(m_dec->AddTrack(kTrackTypeCC608, DecoderStreamInfo(-1, 0, 0, 3, 0)));
    EXPECT_TRUE(m_dec->AddTrack(kTrackTypeCC708, DecoderStreamInfo(-1, 0, 0, 5, 0)));
    EXPECT_EQ(m_dec->GetTrackCount(kTrackTypeCC708), 1);
    EXPECT_EQ(m_player.m_calls, QStringList("TracksChanged(5)"));
}
