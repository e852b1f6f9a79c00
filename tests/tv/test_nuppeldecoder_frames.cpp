// The frame loop of old recordings: resynchronisation, sync frames,
// pictures of every compression type, audio and caption text, hostile
// packets, seek resets and the raw frames kept for a transcoding host.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QFile>

#include <cmath>

#include "audioplayer.h"
#include "cc608reader.h"
#include "nuppeldecodertest.h"

using namespace nuvtest;

namespace
{
QByteArray Pic(char comp, int32_t tc, const QByteArray &payload)
{
    return Frame('V', comp, tc, payload);
}

// MPEG-4 part 2 packets of a gradient that moves by one pixel a frame.
std::vector<QByteArray> Mpeg4Packets(int w, int h, int count)
{
    std::vector<QByteArray> out;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return out;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->gop_size = 5;
    ctx->max_b_frames = 0;
    ctx->bit_rate = 400000;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
    {
        avcodec_free_context(&ctx);
        return out;
    }
    AVFrame *frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    AVPacket *pkt = av_packet_alloc();
    for (int i = 0; i <= count; ++i)
    {
        if (i < count)
        {
            av_frame_make_writable(frame);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = uint8_t(x * 3 + y + i + 16);
            for (int p = 1; p < 3; ++p)
                for (int y = 0; y < h / 2; ++y)
                    memset(frame->data[p] + y * frame->linesize[p], p == 1 ? 90 : 160, size_t(w / 2));
            frame->pts = i;
        }
        avcodec_send_frame(ctx, i < count ? frame : nullptr);
        while (avcodec_receive_packet(ctx, pkt) == 0)
        {
            out.emplace_back(reinterpret_cast<const char *>(pkt->data), pkt->size);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}
} // namespace

TEST_F(NuppelDecoderTest, BlackRepeatRawAndLzoPictures)
{
    const QByteArray raw = Picture(64, 48, 50, 60);
    const QByteArray packed = Picture(64, 48, 200, 210);
    const QByteArray stream = Pic('N', 0, "x") +
                              Pic('3', 40, Lzo(packed)) +
                              Pic('0', 80, raw) +
                              // Repeats the last LZO picture, not the raw one.
                              Pic('L', 120, "x") +
                              Pic('1', 160, RTjpegUniform(64, 48, 255, RTjpegBlock(99, {}))) +
                              Pic('L', 200, "x") +
                              Pic('2', 240, Lzo(RTjpegUniform(64, 48, 255, RTjpegBlock(33, {}))));
    ASSERT_EQ(Open(Start() + stream, 8), 0);
    const struct
    {
        int y;
        int c;
    } expect[] = {{0, 127}, {200, 210}, {50, 60}, {200, 210}, {99, 99}, {99, 99}, {33, 33}};
    for (size_t i = 0; i < std::size(expect); ++i)
    {
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo)) << i;
        const VideoFrame *f = Decoded().last();
        EXPECT_EQ(f, m_dec->GetLastDecodedFrame());
        EXPECT_EQ(f->frameNumber, int64_t(i));
        EXPECT_EQ(f->timecode, int64_t(i) * 40);
        EXPECT_EQ(Luma(f, 0, 0), expect[i].y) << i;
        EXPECT_EQ(Luma(f, 63, 47), expect[i].y) << i;
        EXPECT_EQ(Cb(f, 31, 23), expect[i].c) << i;
        EXPECT_EQ(Cr(f, 0, 0), expect[i].c) << i;
    }
    EXPECT_EQ(m_dec->GetFramesPlayed(), 7);
    EXPECT_EQ(m_dec->GetFramesRead(), 7);
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);
}

TEST_F(NuppelDecoderTest, PacketLengthLimit)
{
    const int kMax = 10485760;
    ASSERT_EQ(Open(Start() + Pic('N', 0, QByteArray(kMax, 'p')) + Pic('N', 40, "x")), 0);
    EXPECT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_TRUE(m_dec->GetFrame(kDecodeVideo));

    ASSERT_EQ(Open(Start() + Frame('V', 'N', 0, QByteArray(16, 'p'), kMax + 1)), 0);
    dectest::PlaybackLogCapture log;
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_TRUE(log.Collect().contains("Broken packet: V 10485761"));
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);

    // A packet cut short by the end of the file.
    ASSERT_EQ(Open(Start() + Frame('V', 'N', 0, QByteArray(16, 'p'), 17)), 0);
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);
}

TEST_F(NuppelDecoderTest, TablesEndTheProgrammeOutsideLiveMode)
{
    ASSERT_EQ(Open(Start() + Pic('N', 0, "x") + Frame('Q', 0, 0, SeekEntry(1, 1)) +
                   Pic('N', 40, "x")), 0);
    EXPECT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);
    EXPECT_EQ(Decoded().size(), 1);
}

TEST_F(NuppelDecoderTest, ResynchronisesAfterForeignBytes)
{
    ASSERT_EQ(Open(Start() + Pic('N', 0, "x") + QByteArray(12, '\x01') +
                   Pic('N', 40, "x") + QByteArray(3, '\x02') + Pic('N', 80, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    dectest::PlaybackLogCapture log;
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->timecode, 40);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->timecode, 80);
    EXPECT_EQ(log.Collect().count("Searching for frame header."), 2);
}

TEST_F(NuppelDecoderTest, SyncFrames)
{
    const struct
    {
        int32_t tc;
        int     rate; // 0: unchanged
    } audio[] = {{2000000, 0}, {2000001, 2000001}, {5499999, 5499999}, {5500000, 0},
                 {-4410000, 0}};
    for (const auto &a : audio)
    {
        // With extended data the opening does not scan for the rate.
        ASSERT_EQ(Open(Start() + Frame('X', 0, 0, ExtendedData(ExtSpec())) +
                       Frame('S', 'A', a.tc) + Pic('N', 0, "x")), 0);
        const int before = m_dec->GetEffectiveAudioRate();
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
        EXPECT_EQ(m_dec->GetEffectiveAudioRate(), a.rate ? a.rate : before) << a.tc;
    }

    // Key frames: frames played, the next picture's number, the map.
    ASSERT_EQ(Open(Start() + Pic('N', 0, "x") + Frame('S', 'V', 300) + Pic('N', 40, "x") +
                   Frame('S', 'V', 0) + Pic('N', 80, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->frameNumber, 299);
    EXPECT_EQ(m_dec->m_lastKey, 300);
    EXPECT_EQ(m_dec->GetFramesPlayed(), 300);
    EXPECT_TRUE(m_dec->LastFrameIsKey());
    ASSERT_EQ(m_dec->m_positionMap.size(), 1U);
    EXPECT_EQ(m_dec->m_positionMap[0].index, 10);
    EXPECT_EQ(m_dec->m_positionMap[0].adjFrame, 300);
    EXPECT_EQ(m_dec->m_positionMap[0].pos, 72 + 28 + 13);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->frameNumber, 0);
}

TEST_F(NuppelDecoderTest, EmptyAndUndecodedPictures)
{
    // A "V" of length 0 is no picture; without the video bit a picture is
    // counted, not decoded.
    ASSERT_EQ(Open(Start() + Frame('V', 'N', 0) + Pic('N', 40, "x") + Pic('N', 80, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAudio));
    EXPECT_EQ(m_dec->GetFramesPlayed(), 1);
    EXPECT_TRUE(Decoded().isEmpty());
    EXPECT_EQ(m_player->GetFreeVideoFrames(), 4);
    EXPECT_EQ(m_dec->GetLastDecodedFrame(), nullptr);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->timecode, 80);
    EXPECT_EQ(Decoded().last()->frameNumber, 1);

    // No free frame: the picture is dropped and reading goes on.
    ASSERT_EQ(Open(Start() + Pic('N', 0, "x") + Pic('N', 40, "x"), 0), 0);
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_dec->GetFramesPlayed(), 0);
}

TEST_F(NuppelDecoderTest, AudioAndTextReachTheirReaders)
{
    ASSERT_EQ(Open(Start() + Frame('A', 'R', 20, QByteArray(100, 'a')) +
                   Frame('T', 'T', 30, "hello") + Pic('N', 40, "x") +
                   Frame('A', 'R', 60, QByteArray(50, 'a')) +
                   Frame('T', 'T', 70, "unseen") + Pic('N', 80, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    const QStringList audio = m_player->GetAudio()->Log().Calls();
    EXPECT_TRUE(audio.contains("AddAudioData(100, 20, 0)")) << audio.join("; ").toStdString();
    EXPECT_EQ(m_player->GetCC608Reader()->Log().Calls(),
              QStringList{QString("AddTextData(hello, 5, 30, %1)").arg(int('T'))});

    // Audio only: no captions, no pictures.
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAudio));
    EXPECT_TRUE(m_player->GetAudio()->Log().Calls().contains("AddAudioData(50, 60, 0)"));
    EXPECT_EQ(m_player->GetCC608Reader()->Log().Calls().size(), 1);
    EXPECT_EQ(Decoded().size(), 1);
}

TEST_F(NuppelDecoderTest, CompressedAudioWithoutDecoderIsDropped)
{
    ExtSpec ext;
    ext.audio = "NONE";
    dectest::PlaybackLogCapture log;
    ASSERT_EQ(Open(Start() + Frame('X', 0, 0, ExtendedData(ext)) +
                   Frame('A', '3', 0, QByteArray(64, '\xff')) +
                   Frame('A', 'A', 10, QByteArray(64, '\x0b')) + Pic('N', 40, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    EXPECT_EQ(log.Collect().count(
                  QString("couldn't find audio codec (%1)").arg(FourCC("NONE")).toUtf8()), 2);
}

// The small picture is converted from the library's own buffers; the
// larger one fits the codec's alignment and is decoded in place.
TEST_F(NuppelDecoderTest, Mpeg4PicturesDecodeIntoPlayerFrames)
{
    const struct
    {
        int w;
        int h;
    } sizes[] = {{64, 48}, {128, 96}};
    for (const auto &size : sizes)
    {
        const int w = size.w;
        const int h = size.h;
        const std::vector<QByteArray> packets = Mpeg4Packets(w, h, 6);
        if (packets.size() < 6)
            GTEST_SKIP() << "no MPEG-4 encoder in this build of the media library";

        ExtSpec ext;
        ext.video = "DIVX";
        ext.lavcBitrate = 400000;
        QByteArray stream;
        for (size_t i = 0; i < packets.size(); ++i)
            stream += Pic('@', int32_t(i) * 40, packets[i]);
        HeaderSpec hs;
        hs.width = w;
        hs.height = h;
        ASSERT_EQ(Open(Start(hs) + Frame('X', 0, 0, ExtendedData(ext)) + stream, 8), 0);
        EXPECT_EQ(m_dec->GetVideoCodecID(), kCodec_NUV_MPEG4);

        for (size_t i = 0; i < packets.size(); ++i)
        {
            ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo)) << w << " " << i;
            const VideoFrame *f = Decoded().last();
            double err = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    err += std::abs(Luma(f, x, y) - ((x * 3 + y + int(i) + 16) & 0xFF));
            EXPECT_LT(err / (w * h), 6.0) << w << " picture " << i;
            EXPECT_NEAR(Cb(f, 10, 10), 90, 4);
            EXPECT_NEAR(Cr(f, 10, 10), 160, 4);
            EXPECT_EQ(f->frameNumber, int64_t(i));
        }
        EXPECT_EQ(m_dec->GetVideoCodecName(), "MPEG4");
        EXPECT_EQ(m_dec->GetVideoCodecID(), kCodec_NUV_MPEG4);
        // The codec's hold on the player's frames ends with the decoder.
        m_dec.reset();
    }
}

TEST_F(NuppelDecoderTest, LibavPicturesWithoutCodecFail)
{
    // Without extended data, "?" names old codec number 12: none.
    dectest::PlaybackLogCapture log;
    ASSERT_EQ(Open(Start() + Pic('?', 0, "zz") + Pic('?', 40, "zz") + Pic('N', 80, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().size(), 1);
    EXPECT_EQ(Decoded().last()->timecode, 80);
    EXPECT_EQ(m_player->GetFreeVideoFrames(), 3);
    EXPECT_EQ(log.Collect().count("couldn't find video codec"), 2);

    // A found codec fed garbage: the decode error, frame given back.
    ASSERT_EQ(Open(Start() + Pic('@', 0, QByteArray(40, '\x55')) + Pic('N', 80, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->timecode, 80);
    EXPECT_EQ(m_player->GetFreeVideoFrames(), 3);
}

// Files that lie about their pictures: each bad picture is given back to
// the player without a fault, and reading goes on.
TEST_F(NuppelDecoderTest, HostilePicturesAreRefused)
{
    const QByteArray good = Pic('N', 99, "x");
    const struct
    {
        const char *name;
        QByteArray  stream;
        const char *log;
    } cases[] = {
        {"short raw", Pic('0', 0, Picture(64, 48, 1, 1).left(4607)), nullptr},
        {"short lzo", Pic('3', 0, Lzo(Picture(64, 48, 1, 1).left(4000))), nullptr},
        {"bad lzo", Pic('3', 0, QByteArray(3, '\0')), "minilzo: can't decompress illegal data"},
        {"long lzo", Pic('3', 0, Lzo(Picture(64, 96, 1, 1))), "minilzo: can't decompress illegal data"},
        {"rtjpeg larger", Pic('1', 0, RTjpegUniform(128, 48, 255, RTjpegBlock(9, {}))),
         "NVD: RTjpeg frame size 128x48 does not match 64x48"},
        {"rtjpeg smaller", Pic('1', 0, RTjpegUniform(32, 48, 255, RTjpegBlock(9, {}))),
         "NVD: RTjpeg frame size 32x48 does not match 64x48"},
        {"rtjpeg odd", Pic('1', 0, RTjpegUniform(64, 40, 255, RTjpegBlock(9, {}))),
         "NVD: RTjpeg frame size 64x40 does not match 64x48"},
        {"rtjpeg short header", Pic('1', 0, "abc"), nullptr},
    };
    for (const auto &c : cases)
    {
        dectest::PlaybackLogCapture log;
        ASSERT_EQ(Open(Start() + c.stream + good), 0) << c.name;
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo)) << c.name;
        EXPECT_EQ(Decoded().size(), 1) << c.name;
        EXPECT_EQ(Decoded().last()->timecode, 99) << c.name;
        EXPECT_EQ(m_player->GetFreeVideoFrames(), 3) << c.name;
        if (c.log)
        {
            EXPECT_TRUE(log.Collect().contains(c.log)) << c.name;
        }
    }

    // Blocks that run past the end of their frame: decoded up to there.
    QByteArray cut = RTjpegUniform(64, 48, 255, RTjpegBlock(9, {}));
    cut.chop(100);
    ASSERT_EQ(Open(Start() + Pic('1', 0, cut)), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Luma(Decoded().last(), 0, 0), 9);
}

TEST_F(NuppelDecoderTest, EmbeddedHeaders)
{
    HeaderSpec big;
    big.width = 96;
    big.height = 64;
    big.aspect = 1.0;
    HeaderSpec small;
    small.width = 32;
    small.height = 32;
    HeaderSpec huge;
    huge.width = 65536;
    huge.height = 64;
    const QByteArray stream =
        // Found at byte 5; the decoder keeps its own picture size.
        Frame('S', 'M', 0, QByteArray(5, 'm') + FileHeader(big) + "tail") + Pic('N', 0, "x") +
        // Too short to hold a header.
        Frame('S', 'M', 0, FileHeader(small).left(71)) + Pic('N', 40, "x") +
        Frame('S', 'M', 0, FileHeader(huge)) + Pic('N', 80, "x") +
        // A bare header in the stream is skipped whole.
        FileHeader(small) + Pic('N', 120, "x") +
        // Smaller frames than the pictures: given back undecoded.
        Frame('S', 'M', 0, FileHeader(small)) + Pic('N', 160, "x") + Pic('N', 200, "x");
    ASSERT_EQ(Open(Start() + stream, 8), 0);

    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_player->GetVideoWidth(), 96);
    EXPECT_EQ(m_dec->GetVideoWidth(), 64);
    EXPECT_FLOAT_EQ(m_dec->m_currentAspect, 4.0F / 3.0F);
    EXPECT_FLOAT_EQ(Decoded().last()->aspect, 4.0F / 3.0F);

    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_player->GetVideoWidth(), 96);

    dectest::PlaybackLogCapture log;
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_player->GetVideoWidth(), 96);
    EXPECT_TRUE(log.Collect().contains("Bad picture size 65536x64 in '"));

    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->timecode, 120);
    EXPECT_EQ(m_player->GetVideoWidth(), 96);

    const int decoded = Decoded().size();
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(m_player->GetVideoWidth(), 32);
    EXPECT_EQ(Decoded().size(), decoded);
}

TEST_F(NuppelDecoderTest, SeekResetSkipsFrames)
{
    ASSERT_EQ(Open(Start() + Pic('N', 0, "x") + Pic('N', 40, "x") + Pic('N', 80, "x") +
                   Pic('N', 120, "x")), 0);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    dectest::PlaybackLogCapture log;
    m_dec->SeekReset(0, 2, true, true);
    EXPECT_TRUE(log.Collect().contains("NVD: SeekReset(0, 2, do flush, do discard)"));
    EXPECT_TRUE(Decoded().isEmpty());
    EXPECT_EQ(m_player->GetFreeVideoFrames(), 4);
    EXPECT_EQ(m_dec->GetFramesPlayed(), 3);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().last()->timecode, 120);

    // Skipping stops at the end.
    m_dec->SeekReset(0, 5, false, false);
    EXPECT_EQ(m_dec->GetEof(), kEofStateAtEnd);
}

TEST_F(NuppelDecoderTest, RawFramesForTranscoding)
{
    const QByteArray text = Frame('T', 'T', 35, "cc");
    ASSERT_EQ(Open(Start() + Frame('R', 0, 0, QByteArray(), 999) + Frame('S', 'V', 0) +
                   Pic('N', 40, "x") + text + Frame('A', '3', 45, "mp3!") +
                   Pic('N', 80, "yy")), 0);
    EXPECT_EQ(m_dec->UpdateStoredFrameNum(7), 0);

    m_dec->SetRawAudioState(true);
    m_dec->SetRawVideoState(true);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    // R, S, V, T, A, V.
    EXPECT_EQ(m_dec->GetStoredFrameCount(), 6U);
    EXPECT_EQ(m_dec->UpdateStoredFrameNum(77), 12);

    const QString out = m_dir.FilePath("out.nuv");
    {
        FileRingBuffer writer(out, true, false, RingBuffer::kDefaultOpenTimeout);
        ASSERT_TRUE(writer.IsOpen());
        m_dec->WriteStoredData(&writer, false, 5);
        writer.Sync();
    }
    EXPECT_EQ(m_dec->GetStoredFrameCount(), 0U);
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The pictures are left out, the others shifted by the offset; the
    // sync frame carries its new number.
    QByteArray expected = Frame('R', 0, -5, QByteArray(), 999) + Frame('S', 'V', 77) +
                          Frame('T', 'T', 30, "cc") + Frame('A', '3', 40, "mp3!");
    EXPECT_EQ(written.toHex(), expected.toHex());

    // Uncompressed audio switches storing off.
    ASSERT_EQ(Open(Start() + Frame('A', 'R', 0, "pcm") + Pic('N', 40, "x")), 0);
    m_dec->SetRawAudioState(true);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    EXPECT_FALSE(m_dec->GetRawAudioState());
    EXPECT_EQ(m_dec->GetStoredFrameCount(), 0U);
    m_dec->ClearStoredData();
}
