// What the player offers its decoder before the player engine lands: the
// pool of video frames, the audio player's answers, and the caption and
// teletext objects that note what they are handed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "audioplayer.h"
#include "cc608decoder.h"
#include "cc608reader.h"
#include "cc708decoder.h"
#include "teletextdecoder.h"
#include "zorvplayer.h"

TEST(ZorvPlayerFrames, APoolOfFramesGoesRound)
{
    ZorvPlayer player;
    // No pool: no video output.
    EXPECT_EQ(player.GetNextVideoFrame(), nullptr);
    EXPECT_EQ(player.GetFreeVideoFrames(), 0);

    player.SetVideoParams(100, 50, 25.0);
    player.CreateVideoFrames(2);
    VideoFrame *a = player.GetNextVideoFrame();
    VideoFrame *b = player.GetNextVideoFrame();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(player.GetNextVideoFrame(), nullptr);
    EXPECT_EQ(a->width, 100);
    EXPECT_EQ(a->pitches[0], 112);
    EXPECT_EQ(a->offsets[1], 112 * 64);
    player.ClearDummyVideoFrame(a);
    EXPECT_EQ(a->buf[0], 16);
    EXPECT_EQ(a->buf[a->offsets[2]], 128);

    player.ReleaseNextVideoFrame(a, 40);
    EXPECT_EQ(player.GetDecodedVideoFrames(), QList<VideoFrame *>({a}));
    EXPECT_EQ(a->timecode, 40);
    player.DiscardVideoFrame(b);
    EXPECT_EQ(player.GetFreeVideoFrames(), 1);
    player.DiscardVideoFrames(true);
    EXPECT_EQ(player.GetFreeVideoFrames(), 2);
    EXPECT_TRUE(player.GetDecodedVideoFrames().isEmpty());

    // Out of range sizes and rates are not taken.
    player.SetVideoParams(-1, -1, 130.0);
    EXPECT_EQ(player.GetVideoWidth(), 100);
    EXPECT_DOUBLE_EQ(player.GetFrameRate(), 25.0);
}

TEST(ZorvPlayerFrames, FramesTheDecoderHoldsAreServedLast)
{
    ZorvPlayer player;
    player.SetVideoParams(64, 48, 25.0);
    player.CreateVideoFrames(3);
    VideoFrame *a = player.GetNextVideoFrame();
    VideoFrame *b = player.GetNextVideoFrame();
    VideoFrame *c = player.GetNextVideoFrame();
    ASSERT_TRUE(a && b && c);
    // Planes aligned as the media library aligns its own.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->buf) % 64, 0U);
    EXPECT_EQ(a->size, 64 * 48 * 3 / 2);

    // a is shown while the codec still refers to it; b was never handed
    // over; c is shown and let go.
    player.ReleaseNextVideoFrame(a, 0);
    player.DiscardVideoFrame(a);
    player.DeLimboFrame(b);
    player.ReleaseNextVideoFrame(c, 40);
    player.DeLimboFrame(c);
    player.DiscardVideoFrame(c);
    EXPECT_EQ(player.GetFreeVideoFrames(), 3);
    EXPECT_EQ(player.GetNextVideoFrame(), b);
    EXPECT_EQ(player.GetNextVideoFrame(), c);
    // Only a held frame is left: it is served all the same.
    EXPECT_EQ(player.GetNextVideoFrame(), a);

    // The same size keeps the buffers a decoder may refer to.
    unsigned char *buf = a->buf;
    player.SetVideoParams(64, 48, 30.0);
    EXPECT_EQ(a->buf, buf);
}

TEST(ZorvPlayerAudio, AnswersFollowTheOutput)
{
    ZorvPlayer player;
    AudioPlayer *audio = player.GetAudio();
    ASSERT_TRUE(audio);

    // Without an output: the answers of a missing output.
    EXPECT_FALSE(audio->HasAudioOut());
    EXPECT_FALSE(audio->CanDTSHD());
    EXPECT_FALSE(audio->CanPassthrough(48000, 6, AV_CODEC_ID_AC3, 0));
    EXPECT_TRUE(audio->NeedDecodingBeforePassthrough());
    EXPECT_EQ(audio->GetMaxChannels(), 2);
    EXPECT_EQ(audio->LengthLastData(), 0);
    int size = 7;
    EXPECT_EQ(audio->DecodeAudio(nullptr, nullptr, size, nullptr), 0);
    EXPECT_EQ(size, 0);

    AudioPlayer::Capabilities caps;
    caps.hasOutput = true;
    caps.canDTSHD = true;
    caps.canPassthrough = true;
    caps.needDecodingBeforePassthrough = false;
    caps.maxChannels = 8;
    caps.format = kFormatS24;
    audio->SetCapabilities(caps);
    audio->SetAudioParams(kFormatFLT, 6, 6, AV_CODEC_ID_AC3, 48000, false);
    EXPECT_TRUE(audio->HasAudioIn());
    EXPECT_EQ(audio->ReinitAudio(), QString());
    EXPECT_TRUE(audio->HasAudioOut());
    EXPECT_TRUE(audio->CanDTSHD());
    EXPECT_TRUE(audio->CanPassthrough(48000, 6, AV_CODEC_ID_AC3, 0));
    EXPECT_FALSE(audio->NeedDecodingBeforePassthrough());
    EXPECT_EQ(audio->GetMaxChannels(), 8);
    EXPECT_EQ(audio->GetFormat(), kFormatS24);

    // A muted player plays on without an output.
    ZorvPlayer muted(kAudioMuted);
    muted.GetAudio()->SetCapabilities(caps);
    muted.GetAudio()->ReinitAudio();
    EXPECT_FALSE(muted.GetAudio()->HasAudioOut());
}

TEST(ZorvPlayerCaptions, StandInsNoteWhatTheyAreHanded)
{
    ZorvPlayer player;
    ASSERT_TRUE(player.GetCC608Reader());
    EXPECT_EQ(player.GetCC608Reader(3), player.GetCC608Reader());
    ASSERT_TRUE(player.GetCC708Reader() && player.GetTeletextReader() &&
                player.GetSubReader());
    EXPECT_EQ(player.GetInteractiveTV(), nullptr);

    CC608Decoder cc608(player.GetCC608Reader());
    cc608.ScriptServicesSeen({false, true, false, true});
    cc608.ScriptXDS("callsign", "KZRV");
    bool seen[4] = {true, true, true, true};
    cc608.ServicesSeen(10, seen);
    EXPECT_EQ(std::vector<bool>(seen, seen + 4),
              std::vector<bool>({false, true, false, true}));
    EXPECT_EQ(cc608.GetXDS("callsign"), "KZRV");
    cc608.FormatCCPair(0, -1, -1);
    EXPECT_EQ(cc608.Log().Calls(),
              QStringList({"ServicesSeen(10)", "GetXDS(callsign)",
                           "FormatCCPair(0, -1, -1)"}));

    // Service 0 of CEA-708 is never reported.
    CC708Decoder cc708(player.GetCC708Reader());
    std::array<bool, 64> services {};
    services.fill(true);
    cc708.ScriptServicesSeen(services);
    bool seen708[64] = {};
    cc708.ServicesSeen(5, seen708);
    EXPECT_FALSE(seen708[0]);
    EXPECT_TRUE(seen708[63]);

    TeletextDecoder tt(player.GetTeletextReader());
    EXPECT_EQ(tt.GetDecoderType(), -1);
    unsigned char line[42] = {};
    tt.Decode(line, 1);
    EXPECT_EQ(tt.GetDecoderType(), 1);
}
