#ifndef ZORV_TEST_AVCAPTIONSTEST_H
#define ZORV_TEST_AVCAPTIONSTEST_H

// What the tests of the libav decoder's captions, teletext, subtitles and
// data streams share: a decoder with a container made in code (streams
// and a PMT copy in its bridge, no demuxer behind it), packets of given
// bytes, and the calls the caption, teletext, subtitle and interactive-TV
// stand-ins were asked.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "avformatdecoder.h"
#include "cc608decoder.h"
#include "cc708decoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "decodertesthelpers.h"
#include "fuzzseed.h"
#include "interactivetv.h"
#include "locale/iso639.h"
#include "mediaformatbridge.h"
#include "programinfo.h"
#include "teletextdecoder.h"

namespace avcapttest
{
using Bytes = std::vector<uint8_t>;

class CaptionDecoder : public AvFormatDecoder
{
  public:
    using AvFormatDecoder::AvFormatDecoder;
    using AvFormatDecoder::DecodeCaptionBlocks;
    using AvFormatDecoder::DecodeCaptionData;
    using AvFormatDecoder::ProcessCarouselPacket;
    using AvFormatDecoder::ProcessDVBDataPacket;
    using AvFormatDecoder::ProcessSubtitlePacket;
    using AvFormatDecoder::ProcessTextSubtitlePacket;
    using AvFormatDecoder::ProcessVBIDataPacket;
    using AvFormatDecoder::RefreshCaptionTracks;
    using AvFormatDecoder::ScanATSCCaptionStreams;
    using AvFormatDecoder::ScanCarouselBootInfo;
    using AvFormatDecoder::ScanRawTextCaptions;
    using AvFormatDecoder::ScanTeletextCaptions;
    using AvFormatDecoder::UpdateATSCCaptionTracks;
    using AvFormatDecoder::GetCodecContext;
    using AvFormatDecoder::m_ccd608;
    using AvFormatDecoder::m_ccd708;
    using AvFormatDecoder::m_decodeAllSubtitles;
    using AvFormatDecoder::m_ic;
    using AvFormatDecoder::m_lastCcPtsu;
    using AvFormatDecoder::m_selectedTrack;
    using AvFormatDecoder::m_tracks;
    using AvFormatDecoder::m_ttd;

    // A container of the decoder's own with a bridge and no demuxer; the
    // decoder frees it like an opened one.
    MediaFormatBridge *Container(void)
    {
        if (!m_ic)
        {
            m_ic = avformat_alloc_context();
            MediaFormatAttachBridge(m_ic);
        }
        return MediaFormatGetBridge(m_ic);
    }

    void SetPmt(const Bytes &section) { Container()->m_pmt = section; }

    AVStream *AddStream(AVMediaType type, AVCodecID id = AV_CODEC_ID_NONE,
                        uint32_t dataCodec = kDataCodecNone)
    {
        MediaFormatBridge *bridge = Container();
        AVStream *st = avformat_new_stream(m_ic, nullptr);
        st->codecpar->codec_type = type;
        st->codecpar->codec_id = id;
        st->time_base = AVRational{1, 90000};
        bridge->StreamInfoRef(st).dataCodecId = dataCodec;
        return st;
    }

    QStringList Calls608(void) const { return Without(m_ccd608->Log().Calls(), "ServicesSeen"); }
    QStringList Calls708(void) const { return Without(m_ccd708->Log().Calls(), "ServicesSeen"); }
    void ClearCalls(void)
    {
        m_ccd608->Log().Clear();
        m_ccd708->Log().Clear();
        m_ttd->Log().Clear();
    }

    // The service numbers of a caption list with their languages and
    // language indexes, "<number>:<language>:<index>".
    QStringList Tracks(TrackType type) const
    {
        QStringList out;
        for (const DecoderStreamInfo &t : m_tracks[type])
        {
            out << QString("%1:%2:%3").arg(t.m_streamId)
                       .arg(iso639_key_to_str3(t.m_language)).arg(t.m_languageIndex);
        }
        return out;
    }

    static QStringList Without(QStringList calls, const QString &prefix)
    {
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [&](const QString &c) { return c.startsWith(prefix); }),
                    calls.end());
        return calls;
    }
};

// With ZORV_FUZZ_CORPUS set, the bytes become a seed of that fuzz target.
inline void Seed(const char *target, const QString &name, const Bytes &bytes)
{
    WriteSeed(target, name, QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                       static_cast<int>(bytes.size())));
}

// An owned packet holding a copy of the bytes.
struct Packet
{
    explicit Packet(const Bytes &bytes, int streamIndex = 0)
    {
        pkt = av_packet_alloc();
        if (!bytes.empty() && av_new_packet(pkt, static_cast<int>(bytes.size())) == 0)
            memcpy(pkt->data, bytes.data(), bytes.size());
        pkt->stream_index = streamIndex;
    }
    ~Packet() { av_packet_free(&pkt); }
    Packet(const Packet &) = delete;
    Packet &operator=(const Packet &) = delete;
    AVPacket *pkt {nullptr};
};

// The console log with the playback and VBI lines.
class CaptionLogCapture : public dectest::PlaybackLogCapture
{
  public:
    CaptionLogCapture(void) { verboseMask |= VB_VBI | VB_TIMESTAMP; }
};

// A player with an interactive-TV object, and what it was asked to do with
// forced subtitles.
class CaptionPlayer : public dectest::RecordingPlayer
{
  public:
    CaptionPlayer(void) : m_itv(this) { SetInteractiveTV(&m_itv); }
    ~CaptionPlayer() override { SetInteractiveTV(nullptr); }
    using ZorvPlayer::m_forcedSubtitlesRequested;
    InteractiveTV m_itv;
};

class CaptionTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = gCoreContext->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
        m_dec = std::make_unique<CaptionDecoder>(&m_player, ProgramInfo(), kNoFlags);
    }
    void TearDown(void) override
    {
        m_dec.reset();
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }

    bool m_wasIgnored {false};
    CaptionPlayer m_player;
    std::unique_ptr<CaptionDecoder> m_dec;
};
} // namespace avcapttest

#endif // ZORV_TEST_AVCAPTIONSTEST_H
