#ifndef ZORV_TEST_AVFORMATDECODERTEST_H
#define ZORV_TEST_AVFORMATDECODERTEST_H

// What the tests of the libav decoder's playing share: media files made
// once per run, a decoder that shows its state and lets a test change the
// packets it reads, and a player with a small pool that notes every frame
// it is handed.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "decodertesthelpers.h"
#include "fileringbuffer.h"
#include "mediamaker.h"
#include "tempdir.h"

namespace avdectest
{
// A decoder whose state the tests read and whose packets they may bend.
class PlayDecoder : public AvFormatDecoder
{
  public:
    using AvFormatDecoder::AvFormatDecoder;
    using AvFormatDecoder::ChooseCaptionBytes;
    using AvFormatDecoder::GetCodecContext;
    using AvFormatDecoder::H264PreProcessPkt;
    using AvFormatDecoder::ProcessVideoFrame;
    using AvFormatDecoder::m_directRendering;
    using AvFormatDecoder::m_firstVideoPts;
    using AvFormatDecoder::m_framesPlayed;
    using AvFormatDecoder::m_framesRead;
    using AvFormatDecoder::m_justAfterChange;
    using AvFormatDecoder::m_keyframeDist;
    using AvFormatDecoder::m_lastAudioPts;
    using AvFormatDecoder::m_lastKey;
    using AvFormatDecoder::m_lastVideoPts;
    using AvFormatDecoder::m_liveTV;
    using AvFormatDecoder::m_frameToDurMap;
    using AvFormatDecoder::m_positionMap;
    using AvFormatDecoder::m_recordingHasPositionMap;
    using AvFormatDecoder::m_seenGop;
    using AvFormatDecoder::m_storedPackets;
    using AvFormatDecoder::m_swsCtx;
    using AvFormatDecoder::m_totalDuration;

    // Called with every packet read; a negative result is returned by
    // the read instead of the packet.
    std::function<int(AVFormatContext *, AVPacket *)> m_bend;

    int ReadPacket(AVFormatContext *ctx, AVPacket *pkt, bool &store) override
    {
        const int ret = AvFormatDecoder::ReadPacket(ctx, pkt, store);
        if (ret < 0 || !m_bend)
            return ret;
        const int bent = m_bend(ctx, pkt);
        if (bent < 0)
            av_packet_unref(pkt);
        return bent;
    }

    // The map as (index, frame, position) triples.
    std::vector<std::vector<int64_t>> Map(void) const
    {
        std::vector<std::vector<int64_t>> out;
        for (const PositionMapEntry &e : m_positionMap)
            out.push_back({e.index, e.adjFrame, e.pos});
        return out;
    }

    AVStream *Stream(AVMediaType type) const
    {
        AVFormatContext *ic = GetFormatContext();
        for (unsigned i = 0; ic && i < ic->nb_streams; ++i)
            if (ic->streams[i]->codecpar->codec_type == type)
                return ic->streams[i];
        return nullptr;
    }
};

// Notes each frame as it is handed over, with a sum of its visible picture
// taken at that moment; the test "shows" frames by discarding them.
class PoolPlayer : public dectest::RecordingPlayer
{
  public:
    struct Seen
    {
        VideoFrame *frame;
        int64_t     timecode;
        int64_t     frameNumber;
        int         dummy;
        uint64_t    lumaSum;
        uint64_t    chromaSum;
    };

    void ReleaseNextVideoFrame(VideoFrame *frame, int64_t timecode, bool wrap) override
    {
        Seen s {frame, timecode, 0, 0, 0, 0};
        if (frame && frame->buf)
        {
            s.lumaSum = PlaneSum(frame, 0, GetVideoWidth(), GetVideoHeight());
            s.chromaSum = PlaneSum(frame, 1, GetVideoWidth() / 2, GetVideoHeight() / 2) * 3 +
                          PlaneSum(frame, 2, GetVideoWidth() / 2, GetVideoHeight() / 2);
        }
        m_seen.push_back(s);
        dectest::RecordingPlayer::ReleaseNextVideoFrame(frame, timecode, wrap);
    }

    // Frame numbers and the dummy flag are written after the release.
    void ShowAll(void)
    {
        for (VideoFrame *f : GetDecodedVideoFrames())
        {
            for (Seen &s : m_seen)
            {
                if (s.frame == f)
                {
                    s.frameNumber = f->frameNumber;
                    s.dummy = f->dummy;
                }
            }
            DiscardVideoFrame(f);
        }
    }

    static uint64_t PlaneSum(const VideoFrame *f, int plane, int w, int h)
    {
        return Sum(f->buf + f->offsets[plane], f->pitches[plane], w, h);
    }
    static uint64_t Sum(const unsigned char *base, int pitch, int w, int h)
    {
        uint64_t sum = 0;
        for (int y = 0; y < h; ++y)
        {
            const unsigned char *row = base + y * pitch;
            for (int x = 0; x < w; ++x)
                sum = sum * 31 + row[x];
        }
        return sum;
    }

    using ZorvPlayer::m_playSpeed;
    std::vector<Seen> m_seen;
};

// The sums of every picture of a file's first video stream, decoded the
// plain way, in display order, over width x height.
struct PlainPicture
{
    uint64_t lumaSum;
    uint64_t chromaSum;
};
std::vector<PlainPicture> DecodePlain(const QString &path, int width, int height,
                                      size_t limit);

// The files, made once for the whole test program.
class AvDecoderFiles
{
  public:
    static QString Path(const char *name);
};

class AvDecoderPlay : public ::testing::Test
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

    // Opens the file on a new decoder, then gives the player a pool.
    int Open(const char *name, uint poolFrames = 8,
             const std::function<void(PlayDecoder &)> &prepare = nullptr)
    {
        const QString path = AvDecoderFiles::Path(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        m_probe = f.read(32768);
        m_dec.reset();
        m_rb = std::make_unique<FileRingBuffer>(path, false, false, RingBuffer::kDefaultOpenTimeout);
        m_dec = std::make_unique<PlayDecoder>(&m_player, ProgramInfo(), kNoFlags);
        m_dec->SetSeekSnap(0);
        if (prepare)
            prepare(*m_dec);
        const int ret = m_dec->OpenFile(m_rb.get(), false, m_probe.data(), m_probe.size());
        m_player.CreateVideoFrames(poolFrames);
        return ret;
    }

    // Plays to the end, showing every frame; the number of calls.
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

    bool m_wasIgnored {false};
    QByteArray m_probe;
    PoolPlayer m_player;
    std::unique_ptr<FileRingBuffer> m_rb;
    std::unique_ptr<PlayDecoder> m_dec;
};
} // namespace avdectest

#endif // ZORV_TEST_AVFORMATDECODERTEST_H
