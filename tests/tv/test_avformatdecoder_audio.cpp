// The libav decoder's audio: the description handed to the audio output
// and when it changes, pass-through and downmixing, dual-mono halves,
// early audio, the packet passes, and the audio track names and choice.

#include "avformatdecodertest.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "audioplayer.h"
#include "fuzzseed.h"
#include "locale/iso639.h"

namespace avdectest
{
namespace
{
using mediatest::MediaSpec;
using mediatest::StreamSpec;

StreamSpec AudioSpec(const char *encoder, int channels, const char *lang, int disposition = 0)
{
    StreamSpec s {false, encoder, 0, 0, 0, 0, 0, lang};
    s.channels = channels;
    s.disposition = disposition;
    return s;
}

StreamSpec VideoSpec(void)
{
    return StreamSpec {true, "mpeg2video", 64, 48, 25, 1, 0, ""};
}

TempDir *MakeAudioFiles(void)
{
    auto *dir = new TempDir();
    StreamSpec forcedSub {false, "ass", 0, 0, 0, 0, 0, "eng"};
    forcedSub.subtitle = true;
    forcedSub.disposition = AV_DISPOSITION_FORCED;
    StreamSpec dualMp2 = AudioSpec("mp2", 2, "eng");
    dualMp2.firstChannelOnly = true;

    struct File
    {
        const char *name;
        MediaSpec   spec;
    };
    const std::vector<File> files = {
        {"tracks.mkv", {"matroska", {VideoSpec(), AudioSpec("ac3", 6, "eng"),
                        AudioSpec("mp2", 2, "ger", AV_DISPOSITION_VISUAL_IMPAIRED),
                        AudioSpec("libmp3lame", 2, "eng"), forcedSub}, 2.0, {}, false}},
        {"chain.mkv", {"matroska", {VideoSpec(),
                       AudioSpec("ac3", 6, "eng", AV_DISPOSITION_DEFAULT),
                       AudioSpec("dca", 6, "eng"), AudioSpec("eac3", 2, "eng")},
                       2.0, {}, false}},
        {"ac3.ts", {"mpegts", {AudioSpec("ac3", 6, "eng")}, 2.0, {}, false}},
        {"dual.ts", {"mpegts", {VideoSpec(), dualMp2}, 3.0, {}, false}},
        {"types.ts", {"mpegts", {AudioSpec("mp2", 2, "eng", AV_DISPOSITION_HEARING_IMPAIRED),
                                 AudioSpec("mp2", 2, "eng", AV_DISPOSITION_VISUAL_IMPAIRED),
                                 VideoSpec()}, 1.0, {}, false}},
    };
    for (const File &f : files)
    {
        const std::string err = mediatest::MakeMedia(dir->FilePath(f.name), f.spec);
        if (!err.empty())
            ADD_FAILURE() << f.name << ": " << err;
        // Finished recordings: the ring buffer must not wait at their end.
        QFile file(dir->FilePath(f.name));
        if (file.open(QIODevice::ReadWrite))
        {
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime);
            if (file.size() < 256 * 1024)
            {
                // The fuzz target's first byte picks the output's answers.
                const QByteArray bytes = file.readAll();
                for (char choice : {'\x00', '\x0d', '\x34'})
                    WriteSeed("avformatdecoder_audio",
                              QString("%1-%2").arg(f.name).arg(int(choice)),
                              QByteArray(1, choice) + bytes);
            }
        }
    }
    return dir;
}

QString AudioFile(const char *name)
{
    static std::once_flag once;
    static TempDir *dir = nullptr;
    std::call_once(once, [] { dir = MakeAudioFiles(); });
    return dir->FilePath(name);
}

// An output whose answers a test sets, that notes what it is handed and
// may stand in for the codec.
class TestAudio : public AudioPlayer
{
  public:
    using Decode = std::function<int(AVCodecContext *, uint8_t *, int &, const AVPacket *)>;

    TestAudio(void) : AudioPlayer(nullptr, false)
    {
        Capabilities caps;
        caps.hasOutput = true;
        caps.maxChannels = 2;
        caps.canDownmix = true;
        SetCapabilities(caps);
    }

    int DecodeAudio(AVCodecContext *ctx, uint8_t *buffer, int &size,
                    const AVPacket *pkt) override
    {
        ++m_decodes;
        if (m_decode)
            return m_decode(ctx, buffer, size, pkt);
        return AudioPlayer::DecodeAudio(ctx, buffer, size, pkt);
    }
    void AddAudioData(char *buffer, int len, int64_t timecode, int frames) override
    {
        m_data.emplace_back(buffer, len);
        m_timecodes.push_back(timecode);
        m_frames.push_back(frames);
        AudioPlayer::AddAudioData(buffer, len, timecode, frames);
    }
    bool CanPassthrough(int rate, int channels, AVCodecID codec, int profile) override
    {
        m_passProfiles.push_back(profile);
        return AudioPlayer::CanPassthrough(rate, channels, codec, profile);
    }

    QStringList Params(void)
    {
        return Log().Calls().filter("SetAudioParams(");
    }

    Decode m_decode;
    int m_decodes {0};
    std::vector<QByteArray> m_data;
    std::vector<int64_t> m_timecodes;
    std::vector<int> m_frames;
    std::vector<int> m_passProfiles;
};

class AudioDecoder : public PlayDecoder
{
  public:
    using PlayDecoder::PlayDecoder;
    using AvFormatDecoder::AutoSelectAudioTrack;
    using AvFormatDecoder::DecoderDownmixes;
    using AvFormatDecoder::RemoveAudioStreams;
    using AvFormatDecoder::SetupAudioStream;
    using AvFormatDecoder::m_audio;
    using AvFormatDecoder::m_audioOut;
    using AvFormatDecoder::m_currentTrack;
    using AvFormatDecoder::m_firstVideoPtsInUse;
    using AvFormatDecoder::m_selectedTrack;
    using AvFormatDecoder::m_tracks;
    using AvFormatDecoder::m_wantedTrack;

    bool HasHardwareFpu(void) const override { return m_fpu; }
    bool m_fpu {true};

    AVCodecContext *AudioContext(int track = -1)
    {
        const int t = track < 0 ? GetTrack(kTrackTypeAudio) : track;
        if (t < 0)
            return nullptr;
        return GetCodecContext(
            GetFormatContext()->streams[m_tracks[kTrackTypeAudio][t].m_streamIndex]);
    }
    // Forgets the selection, as a new stream list would.
    void ForgetAudioSelection(void)
    {
        m_currentTrack[kTrackTypeAudio] = -1;
        m_wantedTrack[kTrackTypeAudio] = DecoderStreamInfo();
        m_selectedTrack[kTrackTypeAudio].m_streamIndex = -1;
    }
};

class AvDecoderAudio : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = gCoreContext->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
    }
    void TearDown(void) override
    {
        m_dec.reset();
        m_rb.reset();
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    // Opens the file with the test's output in place of the player's.
    int Open(const char *name, const std::function<void(AudioDecoder &)> &prepare = nullptr)
    {
        const QString path = AudioFile(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        m_probe = f.read(32768);
        m_dec.reset();
        m_rb = std::make_unique<FileRingBuffer>(path, false, false,
                                                RingBuffer::kDefaultOpenTimeout);
        m_dec = std::make_unique<AudioDecoder>(&m_player, ProgramInfo(), kNoFlags);
        m_dec->m_audio = &m_audio;
        if (prepare)
            prepare(*m_dec);
        const int ret = m_dec->OpenFile(m_rb.get(), false, m_probe.data(), m_probe.size());
        m_player.CreateVideoFrames(8);
        return ret;
    }

    int PlayToEnd(DecodeTypes type, int limit = 100000)
    {
        int calls = 0;
        while (calls < limit && m_dec->GetFrame(type))
        {
            ++calls;
            m_player.ShowAll();
        }
        m_player.ShowAll();
        return calls;
    }

    void SetCaps(const std::function<void(AudioPlayer::Capabilities &)> &change)
    {
        AudioPlayer::Capabilities caps;
        caps.hasOutput = true;
        caps.maxChannels = 2;
        caps.canDownmix = true;
        change(caps);
        m_audio.SetCapabilities(caps);
    }

    bool m_wasIgnored {false};
    QByteArray m_probe;
    TestAudio m_audio;
    PoolPlayer m_player;
    std::unique_ptr<FileRingBuffer> m_rb;
    std::unique_ptr<AudioDecoder> m_dec;
};

// ---- pure parts

TEST(AvDecoderAudioParts, CopyOneChannelPlaysTheChosenHalfOnBoth)
{
    const AudioInfo stereo(AV_CODEC_ID_MP2, kFormatS16, 48000, 2, false, 2);
    const AudioInfo six(AV_CODEC_ID_AC3, kFormatS16, 48000, 6, false, 6);
    struct Case
    {
        int channel;
        const AudioInfo *info;
        QByteArray expected;
    };
    // Two sample frames of 16-bit stereo: L0 L1 R0 R1, then a second one.
    const QByteArray in("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    const Case cases[] = {
        {1, &stereo, QByteArray("\x03\x04\x03\x04\x07\x08\x07\x08", 8)},
        {0, &stereo, QByteArray("\x01\x02\x01\x02\x05\x06\x05\x06", 8)},
        {2, &stereo, in},
        {1, &six, in},
    };
    for (const Case &c : cases)
    {
        QByteArray buf = in;
        copy_one_channel(c.channel, *c.info, reinterpret_cast<uint8_t *>(buf.data()),
                         buf.size());
        EXPECT_EQ(buf.toHex(), c.expected.toHex()) << c.channel << " " << c.info->m_channels;
    }
}

TEST(AvDecoderAudioParts, AudioInfoTextAndEquality)
{
    const AudioInfo ac3(AV_CODEC_ID_AC3, kFormatFLT, 48000, 6, false, 6);
    EXPECT_EQ(ac3.m_sampleSize, 24);
    EXPECT_EQ(ac3.toString(), "id( AC3)  48000Hz  6ch 32bps     (profile 0)");
    const AudioInfo dts(AV_CODEC_ID_DTS, kFormatS16, 44100, 2, true, 6, 20);
    EXPECT_EQ(dts.toString(), "id( DTS)  44100Hz  2ch 16bps  pt (profile 20)");
    EXPECT_EQ(AudioInfo().m_sampleSize, -2);
    EXPECT_TRUE(ac3 == AudioInfo(AV_CODEC_ID_AC3, kFormatFLT, 48000, 6, false, 6));
    EXPECT_TRUE(ac3 != AudioInfo(AV_CODEC_ID_AC3, kFormatFLT, 48000, 6, false, 2));
}

// ---- track names and types

TEST_F(AvDecoderAudio, DescribesAudioAndSubtitleTracks)
{
    ASSERT_GE(Open("tracks.mkv"), 0);
    ASSERT_EQ(m_dec->GetTrackCount(kTrackTypeAudio), 3);
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 0), "1: English AC3 5.1ch");
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 1), "2: German (Audio Description)");
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 2), "3: English MP3 2ch");
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 3), "");
    ASSERT_EQ(m_dec->GetTrackCount(kTrackTypeSubtitle), 1);
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeSubtitle, 0), "Subtitle 1: English (forced)");
    // The text decoder's style header comes with the track.
    EXPECT_TRUE(m_dec->GetSubtitleHeader(0).contains("[Script Info]"));
    EXPECT_TRUE(m_dec->GetSubtitleHeader(1).isEmpty());

    // The channel part from the listed count, once the codec knows one.
    const struct
    {
        int channels;
        const char *text;
    } counts[] = {{8, "1: English AC3 7.1ch"}, {5, "1: English AC3 5ch"},
                  {2, "1: English AC3 2ch"}, {6, "1: English AC3 5.1ch"}};
    for (const auto &c : counts)
    {
        m_dec->m_tracks[kTrackTypeAudio][0].m_channels = c.channels;
        EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 0), c.text);
    }
    av_channel_layout_uninit(&m_dec->AudioContext(0)->ch_layout);
    EXPECT_EQ(m_dec->DescribeTrack(kTrackTypeAudio, 0), "1: English AC3 ?ch");
}

TEST_F(AvDecoderAudio, AudioTypesFromDispositionsOrTheProgramMap)
{
    ASSERT_GE(Open("tracks.mkv"), 0);
    AVFormatContext *ic = m_dec->GetFormatContext();
    AVStream *st = ic->streams[m_dec->m_tracks[kTrackTypeAudio][0].m_streamIndex];
    const uint idx = static_cast<uint>(st->index);
    const struct
    {
        int disposition;
        AudioTrackType type;
    } cases[] = {
        {0, kAudioTypeNormal},
        {AV_DISPOSITION_VISUAL_IMPAIRED, kAudioTypeAudioDescription},
        {AV_DISPOSITION_COMMENT, kAudioTypeCommentary},
        {AV_DISPOSITION_HEARING_IMPAIRED, kAudioTypeHearingImpaired},
        {AV_DISPOSITION_CLEAN_EFFECTS, kAudioTypeCleanEffects},
        // The first match of the order wins.
        {AV_DISPOSITION_COMMENT | AV_DISPOSITION_HEARING_IMPAIRED, kAudioTypeCommentary},
    };
    for (const auto &c : cases)
    {
        st->disposition = c.disposition;
        EXPECT_EQ(m_dec->GetAudioTrackType(idx), c.type) << c.disposition;
    }

    // A broadcast says it in the language descriptors of its program map.
    ASSERT_GE(Open("types.ts"), 0);
    EXPECT_EQ(m_dec->GetAudioTrackType(0), kAudioTypeHearingImpaired);
    EXPECT_EQ(m_dec->GetAudioTrackType(1), kAudioTypeAudioDescription);
    EXPECT_EQ(m_dec->GetAudioTrackType(2), kAudioTypeNormal);
    EXPECT_EQ(m_dec->GetAudioTrackType(9), kAudioTypeNormal);
}

// ---- the choice of audio track

TEST_F(AvDecoderAudio, CodecChainLanguageDefaultAndTypeFilter)
{
    ASSERT_GE(Open("chain.mkv"), 0);
    ASSERT_EQ(m_dec->GetTrackCount(kTrackTypeAudio), 3);
    // Interface language English, no DTS-HD: E-AC-3 comes before DTS and
    // AC-3 whatever their channels.
    EXPECT_EQ(m_dec->GetTrack(kTrackTypeAudio), 2);

    // No language matches: the default disposition wins over the chain.
    for (DecoderStreamInfo &t : m_dec->m_tracks[kTrackTypeAudio])
        t.m_language = iso639_str3_to_key("fra");
    m_dec->ForgetAudioSelection();
    EXPECT_EQ(m_dec->AutoSelectAudioTrack(), 0);

    // Every track an audio description: the filter lets all through.
    for (DecoderStreamInfo &t : m_dec->m_tracks[kTrackTypeAudio])
    {
        t.m_language = iso639_str3_to_key("eng");
        t.m_audioType = kAudioTypeAudioDescription;
    }
    m_dec->ForgetAudioSelection();
    {
        DebugLogCapture log;
        verboseMask |= VB_AUDIO;
        EXPECT_EQ(m_dec->AutoSelectAudioTrack(), 2);
        EXPECT_TRUE(log.Collect().contains(
            "No audio tracks matched the type filter, so trying all tracks."));
    }

    // A single track is chosen whatever it is.
    m_dec->m_tracks[kTrackTypeAudio].resize(1);
    m_dec->ForgetAudioSelection();
    EXPECT_EQ(m_dec->AutoSelectAudioTrack(), 0);

    // No tags recorded: tag 0 selects the first track.
    ASSERT_GE(Open("chain.mkv"), 0);
    EXPECT_TRUE(m_dec->SetAudioByComponentTag(0));
    EXPECT_EQ(m_dec->GetTrack(kTrackTypeAudio), 0);
    EXPECT_FALSE(m_dec->SetAudioByComponentTag(7));
}

// ---- the output's description

TEST_F(AvDecoderAudio, SetsTheOutputUpOnlyOnAChange)
{
    {
        DebugLogCapture log;
        verboseMask |= VB_AUDIO;
        ASSERT_GE(Open("chain.mkv"), 0);
        const QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains("Audio format changed \n\t\t\tfrom id(NONE)     -1Hz -1ch "
                                  "-1bps     (profile 0) to id(EAC3)  48000Hz  2ch 32bps     "
                                  "(profile 0)"))
            << text.toStdString();
    }
    const QStringList first = m_audio.Params();
    ASSERT_EQ(first.size(), 1);
    // E-AC-3 stereo, float samples, no pass-through.
    EXPECT_EQ(first[0], QString("SetAudioParams(%1, 2, 2, %2, 48000, 0, 0)")
                            .arg(int(kFormatFLT)).arg(int(AV_CODEC_ID_EAC3)));

    EXPECT_FALSE(m_dec->SetupAudioStream());
    EXPECT_EQ(m_audio.Params().size(), 1);

    // AC-3 5.1 on a stereo output that downmixes itself: all six go out.
    EXPECT_EQ(m_dec->SetTrack(kTrackTypeAudio, 0), 0);
    ASSERT_EQ(m_audio.Params().size(), 2);
    EXPECT_TRUE(m_audio.Params()[1].contains(", 6, 6, "));

    // A sample format the output has no name for.
    m_dec->AudioContext()->sample_fmt = AV_SAMPLE_FMT_DBL;
    DebugLogCapture log;
    EXPECT_FALSE(m_dec->SetupAudioStream());
    EXPECT_TRUE(log.Collect().contains("Unsupported sample format with 64 bits"));
    EXPECT_EQ(m_audio.Params().size(), 2);
}

TEST_F(AvDecoderAudio, DtsPassesThroughAsPlainDtsWithoutDtsHd)
{
    SetCaps([](AudioPlayer::Capabilities &c) { c.canPassthrough = true; });
    ASSERT_GE(Open("chain.mkv"), 0);
    m_audio.m_passProfiles.clear();
    m_dec->SetTrack(kTrackTypeAudio, 1);
    ASSERT_FALSE(m_audio.m_passProfiles.empty());
    EXPECT_EQ(m_audio.m_passProfiles.back(), FF_PROFILE_DTS);
    EXPECT_TRUE(m_audio.Params().last().endsWith(", 1, 20)")) << m_audio.Params().last().toStdString();

    // Switched off for good: the output is set up once more, then never
    // again by a request to allow it.
    const int before = m_audio.Params().size();
    m_dec->SetDisablePassThrough(true);
    ASSERT_EQ(m_audio.Params().size(), before + 1);
    EXPECT_TRUE(m_audio.Params().last().contains(", 48000, 0, "))
        << m_audio.Params().last().toStdString();
    m_dec->SetDisablePassThrough(false);
    m_dec->SetTrack(kTrackTypeAudio, 1);
    EXPECT_EQ(m_audio.Params().size(), before + 1);
}

TEST_F(AvDecoderAudio, DecoderDownmixesInItsThreeCases)
{
    AudioDecoder dec(&m_player, ProgramInfo(), kNoFlags);
    dec.m_audio = &m_audio;
    AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
    const struct
    {
        bool outputDownmixes;
        bool fpu;
        AVCodecID codec;
        bool expected;
    } cases[] = {
        {true, true, AV_CODEC_ID_AC3, false},
        {true, true, AV_CODEC_ID_MP2, false},
        {false, true, AV_CODEC_ID_MP2, true},
        {false, false, AV_CODEC_ID_AAC, true},
        {true, false, AV_CODEC_ID_AC3, true},
        {true, false, AV_CODEC_ID_EAC3, true},
        {true, false, AV_CODEC_ID_TRUEHD, true},
        {true, false, AV_CODEC_ID_DTS, false},
        {true, false, AV_CODEC_ID_MP2, false},
    };
    for (const auto &c : cases)
    {
        SetCaps([&](AudioPlayer::Capabilities &caps) { caps.canDownmix = c.outputDownmixes; });
        dec.m_fpu = c.fpu;
        ctx->codec_id = c.codec;
        EXPECT_EQ(dec.DecoderDownmixes(ctx), c.expected)
            << c.outputDownmixes << c.fpu << " " << avcodec_get_name(c.codec);
    }
    avcodec_free_context(&ctx);
}

// ---- packets

TEST_F(AvDecoderAudio, UnknownChannelCountIsLearnedByDecodingOnce)
{
    ASSERT_GE(Open("ac3.ts"), 0);
    ASSERT_EQ(m_dec->GetTrack(kTrackTypeAudio), 0);
    const int setups = m_audio.Params().size();
    // As a scan of a stream that had not told its channels lists it.
    av_channel_layout_uninit(&m_dec->AudioContext()->ch_layout);
    m_dec->m_tracks[kTrackTypeAudio][0].m_channels = 0;

    // Without video the call reads on to the end of the file.
    DebugLogCapture log;
    verboseMask |= VB_AUDIO;
    m_dec->GetFrame(kDecodeAV);
    const QByteArray text = log.Collect();
    EXPECT_EQ(text.count("Setting channels to"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("Selected track 1: English AC3 ?ch (A/V Stream #0)"))
        << text.toStdString();
    EXPECT_EQ(m_dec->AudioContext()->ch_layout.nb_channels, 6);
    // Set up again with what the decode told.
    ASSERT_EQ(m_audio.Params().size(), setups + 1);
    EXPECT_TRUE(m_audio.Params().last().contains(", 0, 6, ")) << m_audio.Params().last().toStdString();
    EXPECT_EQ(m_dec->GetTrack(kTrackTypeAudio), 0);
    EXPECT_FALSE(m_audio.m_data.empty());
}

TEST_F(AvDecoderAudio, HandsSamplesOnWithTimecodes)
{
    ASSERT_GE(Open("ac3.ts"), 0);
    PlayToEnd(kDecodeAV);
    // 2 s of 1536-sample frames, downmixed by the output: 6 channels of
    // 16-bit samples each.
    ASSERT_GE(m_audio.m_data.size(), 55U);
    for (size_t i = 0; i < m_audio.m_data.size(); ++i)
    {
        EXPECT_EQ(m_audio.m_frames[i], 1536);
        EXPECT_EQ(m_audio.m_data[i].size(), 1536 * 6 * 2);
    }
    // One frame is 32 ms: the timecodes climb by it, give or take the
    // stream's own rounding.
    for (size_t i = 1; i < m_audio.m_timecodes.size(); ++i)
        EXPECT_NEAR(m_audio.m_timecodes[i] - m_audio.m_timecodes[i - 1], 32, 1);
}

TEST_F(AvDecoderAudio, EarlyAudioIsDropped)
{
    ASSERT_GE(Open("ac3.ts"), 0);
    m_dec->m_firstVideoPts = 1000000;
    m_dec->m_firstVideoPtsInUse = true;
    DebugLogCapture log;
    verboseMask |= VB_PLAYBACK | VB_TIMESTAMP;
    PlayToEnd(kDecodeAV, 20);
    EXPECT_TRUE(log.Collect().contains("discarding early audio timecode"));
    EXPECT_TRUE(m_audio.m_data.empty());
}

TEST_F(AvDecoderAudio, PassThroughCopiesEachPacketInOnePass)
{
    SetCaps([](AudioPlayer::Capabilities &c) {
        c.canPassthrough = true;
        c.needDecodingBeforePassthrough = false;
        c.lengthLastData = 32;
    });
    std::vector<int> sizes;
    ASSERT_GE(Open("ac3.ts", [&](AudioDecoder &d) {
                  d.m_bend = [&](AVFormatContext *ic, AVPacket *pkt) {
                      if (ic->streams[pkt->stream_index]->codecpar->codec_type ==
                          AVMEDIA_TYPE_AUDIO)
                          sizes.push_back(pkt->size);
                      return 0;
                  };
              }),
              0);
    EXPECT_TRUE(m_audio.Params().last().contains(", 1, 0)"));
    sizes.clear();
    PlayToEnd(kDecodeAV);
    EXPECT_EQ(m_audio.m_decodes, 0);
    ASSERT_EQ(m_audio.m_data.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        EXPECT_EQ(m_audio.m_data[i].size(), sizes[i]);
        EXPECT_EQ(m_audio.m_frames[i], -1);
        if (i > 0)
        {
            EXPECT_EQ(m_audio.m_timecodes[i] - m_audio.m_timecodes[i - 1], 32);
        }
    }
}

TEST_F(AvDecoderAudio, DecodesThatGoNowhereEndThePacket)
{
    ASSERT_GE(Open("ac3.ts"), 0);
    int packets = 0;
    m_dec->m_bend = [&](AVFormatContext *, AVPacket *) {
        ++packets;
        return 0;
    };
    // Takes nothing and gives nothing: one pass per packet, no hang.
    m_audio.m_decode = [](AVCodecContext *, uint8_t *, int &size, const AVPacket *) {
        size = 0;
        return 0;
    };
    PlayToEnd(kDecodeAV, 50);
    EXPECT_GT(m_audio.m_decodes, 0);
    EXPECT_EQ(m_audio.m_decodes, packets);
    EXPECT_TRUE(m_audio.m_data.empty());

    // Samples at a rate of 0: handed on, the timecode stays where it was.
    ASSERT_GE(Open("ac3.ts"), 0);
    m_dec->AudioContext()->sample_rate = 0;
    m_dec->m_audioOut.m_sampleRate = 0;
    // 100 ms of 6-channel 16-bit samples a packet, were there a rate.
    m_audio.m_decode = [](AVCodecContext *, uint8_t *buf, int &size, const AVPacket *pkt) {
        size = 4800 * 6 * 2;
        memset(buf, 0, static_cast<size_t>(size));
        return pkt->size;
    };
    PlayToEnd(kDecodeAV);
    ASSERT_FALSE(m_audio.m_data.empty());
    EXPECT_EQ(m_audio.m_frames.back(), 4800);
    EXPECT_EQ(m_dec->m_lastAudioPts, m_audio.m_timecodes.back());
}

// The MP2 frames of a packet with the channel mode set: 2 dual channel,
// 0 stereo.
void SetMp2Mode(AVPacket *pkt, int mode)
{
    static const int kKbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static const int kRates[3] = {44100, 48000, 32000};
    if (av_packet_make_writable(pkt) < 0)
        return;
    int i = 0;
    while (i + 4 <= pkt->size)
    {
        uint8_t *h = pkt->data + i;
        const int bitrate = h[2] >> 4;
        const int rate = (h[2] >> 2) & 3;
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFC || bitrate == 0 || bitrate == 15 || rate == 3)
            break;
        h[3] = static_cast<uint8_t>((h[3] & 0x3F) | (mode << 6));
        i += 144000 * kKbps[bitrate] / kRates[rate] + ((h[2] >> 1) & 1);
    }
}

TEST_F(AvDecoderAudio, DualMonoSplitsIntoHalvesAndMergesAgain)
{
    // The tone is on the left channel, the right one is silent.
    int audioPackets = 0;
    int dualUntil = 1000000;
    ASSERT_GE(Open("dual.ts", [&](AudioDecoder &d) {
                  d.m_bend = [&](AVFormatContext *ic, AVPacket *pkt) {
                      if (ic->streams[pkt->stream_index]->codecpar->codec_type ==
                          AVMEDIA_TYPE_AUDIO)
                          SetMp2Mode(pkt, audioPackets++ < dualUntil ? 2 : 0);
                      return 0;
                  };
              }),
              0);
    ASSERT_EQ(m_dec->GetTrackCount(kTrackTypeAudio), 1);
    const auto silent = [](const QByteArray &b) {
        return b.count('\0') == b.size();
    };
    const auto halvesEqual = [](const QByteArray &b) {
        for (int i = 0; i + 4 <= b.size(); i += 4)
            if (b.mid(i, 2) != b.mid(i + 2, 2))
                return false;
        return true;
    };

    // Sub-stream 0: the left half on both outputs.
    audioPackets = 0;
    while (m_audio.m_data.size() < 10 && m_dec->GetFrame(kDecodeAV))
        m_player.ShowAll();
    ASSERT_EQ(m_dec->GetTrackCount(kTrackTypeAudio), 2);
    EXPECT_EQ(m_dec->m_tracks[kTrackTypeAudio][0].m_subStreamIndex, 0);
    EXPECT_EQ(m_dec->m_tracks[kTrackTypeAudio][1].m_subStreamIndex, 1);
    ASSERT_GE(m_audio.m_data.size(), 10U);
    const QByteArray left = m_audio.m_data.back();
    EXPECT_TRUE(halvesEqual(left));
    EXPECT_FALSE(silent(left));

    // Sub-stream 1: the silent right half on both.
    m_dec->SetTrack(kTrackTypeAudio, 1);
    const size_t before = m_audio.m_data.size();
    while (m_audio.m_data.size() < before + 5 && m_dec->GetFrame(kDecodeAV))
        m_player.ShowAll();
    ASSERT_GE(m_audio.m_data.size(), before + 5);
    EXPECT_TRUE(silent(m_audio.m_data.back()));

    // Stereo again: one track, both halves as they are.
    dualUntil = audioPackets;
    const size_t merged = m_audio.m_data.size();
    while (m_audio.m_data.size() < merged + 5 && m_dec->GetFrame(kDecodeAV))
        m_player.ShowAll();
    EXPECT_EQ(m_dec->GetTrackCount(kTrackTypeAudio), 1);
    EXPECT_EQ(m_dec->m_tracks[kTrackTypeAudio][0].m_subStreamIndex, -1);
    ASSERT_GE(m_audio.m_data.size(), merged + 5);
    EXPECT_FALSE(halvesEqual(m_audio.m_data.back()));
}

TEST_F(AvDecoderAudio, RemovesEveryAudioStreamWhenTheFirstIsAudio)
{
    ASSERT_GE(Open("types.ts"), 0);
    AVFormatContext *ic = m_dec->GetFormatContext();
    ASSERT_EQ(ic->nb_streams, 3U);
    ASSERT_EQ(ic->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(m_audio.HasAudioIn());
    m_dec->RemoveAudioStreams();
    ASSERT_EQ(ic->nb_streams, 1U);
    EXPECT_EQ(ic->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
}
} // namespace
} // namespace avdectest
