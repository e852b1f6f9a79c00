// The renderer without a display: its frame pool, stream changes, pause
// frame and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "logcapture.h"
#include "videooutputnull.h"
#include "videoouttestenv.h"
#include "zorvplayer.h"

namespace
{

class VideoOutputNullTest : public VideoOutTest
{
  protected:
    std::unique_ptr<VideoOutputNull> Started(QSize size = QSize(720, 576))
    {
        auto vo = std::make_unique<VideoOutputNull>();
        EXPECT_TRUE(vo->Init(size, size, 1.3333F, 0, QRect(), kCodec_MPEG2));
        return vo;
    }
};

TEST_F(VideoOutputNullTest, RefusesEmptySizesQuietlyAndHardwareCodecsLoudly)
{
    VideoOutputNull vo;
    {
        PlaybackLogCapture capture;
        EXPECT_FALSE(vo.Init(QSize(0, 0), QSize(0, 0), 1.0F, 0, QRect(),
                             kCodec_MPEG2));
        EXPECT_FALSE(capture.Collect().contains("VideoOutput"));
    }
    {
        PlaybackLogCapture capture;
        EXPECT_FALSE(vo.Init(QSize(720, 576), QSize(720, 576), 1.0F, 0,
                             QRect(), static_cast<ZorvCodecID>(11)));
        EXPECT_TRUE(capture.Collect().contains(
            "Cannot create VideoOutputNull for codec Unknown(11)"));
    }
}

TEST_F(VideoOutputNullTest, InitMakesThePoolAndABlankPauseFrame)
{
    auto vo = Started();
    EXPECT_EQ(vo->FreeVideoFrames(), 31U);
    const VideoFrame_ &pause = vo->GetPauseFrame();
    ASSERT_NE(pause.buf, nullptr);
    EXPECT_EQ(pause.codec, FMT_YV12);
    EXPECT_EQ(pause.width, 720);
    EXPECT_EQ(pause.height, 576);
    EXPECT_EQ(pause.buf[0], 0);
    EXPECT_EQ(pause.buf[pause.offsets[1]], 127);
    EXPECT_FALSE(vo->SetDeinterlacingEnabled(true));
    EXPECT_FALSE(vo->IsDeinterlacing());
    EXPECT_FALSE(vo->SetupVisualisation(nullptr, nullptr, "Spectrum"));
}

TEST_F(VideoOutputNullTest, MadeByCreateForNullVideo)
{
    std::unique_ptr<VideoOutput> vo(VideoOutput::Create(
        "ffmpeg", kCodec_H264, nullptr, kPIPOff, QSize(1280, 720),
        QSize(1280, 720), 1.7777F, nullptr, QRect(), 50.0F, kVideoIsNull));
    ASSERT_TRUE(vo);
    EXPECT_NE(dynamic_cast<VideoOutputNull *>(vo.get()), nullptr);
    EXPECT_EQ(vo->GetWindow().GetVideoDim(), QSize(1280, 720));

    PlaybackLogCapture capture;
    std::unique_ptr<VideoOutput> none(VideoOutput::Create(
        "ffmpeg", static_cast<ZorvCodecID>(11), nullptr, kPIPOff,
        QSize(1280, 720), QSize(1280, 720), 1.7777F, nullptr, QRect(), 50.0F,
        kVideoIsNull));
    EXPECT_FALSE(none);
    QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Cannot create VideoOutputNull for codec Unknown(11)"));
    EXPECT_TRUE(log.contains("Not compiled with any useable video output method."));
}

TEST_F(VideoOutputNullTest, SameSizeBlanksFramesNewSizeRebuildsThem)
{
    auto vo = Started();
    VideoFrame_ *frame = vo->GetNextFreeFrame();
    ASSERT_NE(frame, nullptr);
    unsigned char *buf = frame->buf;
    std::memset(buf, 0x33, static_cast<size_t>(frame->size));

    bool aspectOnly = false;
    EXPECT_TRUE(vo->InputChanged(QSize(720, 576), QSize(720, 576), 1.3333F,
                                 kCodec_MPEG2, nullptr, aspectOnly));
    EXPECT_EQ(frame->buf, buf);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[frame->offsets[2]], 127);

    EXPECT_TRUE(vo->InputChanged(QSize(1280, 720), QSize(1280, 720), 1.7777F,
                                 kCodec_H264, nullptr, aspectOnly));
    VideoFrame_ *rebuilt = vo->GetNextFreeFrame();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->width, 1280);
    EXPECT_EQ(vo->GetPauseFrame().width, 1280);
    EXPECT_FALSE(vo->IsErrored());

    PlaybackLogCapture capture;
    EXPECT_FALSE(vo->InputChanged(QSize(1280, 720), QSize(1280, 720), 1.7777F,
                                  static_cast<ZorvCodecID>(16), nullptr,
                                  aspectOnly));
    EXPECT_TRUE(capture.Collect().contains(
        "VideoOutputNull::InputChanged(): new video codec is not supported."));
    EXPECT_EQ(vo->GetError(), 1);
}

TEST_F(VideoOutputNullTest, PauseFrameComesFromTheNextFrameOrTheScratch)
{
    auto vo = Started();
    vo->SetFramesPlayed(42);

    // Nothing decoded yet: the scratch frame, numbered as the last shown.
    qint64 timecode = -1;
    vo->UpdatePauseFrame(timecode);
    EXPECT_EQ(vo->GetPauseFrame().frameNumber, 41);
    EXPECT_EQ(timecode, vo->GetPauseFrame().disp_timecode);

    VideoFrame_ *frame = vo->GetNextFreeFrame();
    ASSERT_NE(frame, nullptr);
    frame->frameNumber = 9;
    frame->disp_timecode = 555;
    frame->buf[0] = 99;
    vo->ReleaseFrame(frame);

    vo->UpdatePauseFrame(timecode);
    EXPECT_EQ(timecode, 555);
    EXPECT_EQ(vo->GetPauseFrame().frameNumber, 9);
    EXPECT_EQ(vo->GetPauseFrame().buf[0], 99);
    EXPECT_EQ(vo->ValidVideoFrames(), 1) << "the frame stays to be shown";

    vo->PrepareFrame(frame, kScan_Progressive, nullptr);
    EXPECT_EQ(vo->GetFramesPlayed(), 10);
}

TEST_F(VideoOutputNullTest, EmbedsOnlyOnce)
{
    auto vo = Started();
    vo->EmbedInWidget(QRect(10, 10, 200, 100));
    vo->EmbedInWidget(QRect(50, 50, 400, 300));
    EXPECT_TRUE(vo->IsEmbedding());
    EXPECT_EQ(vo->GetWindow().GetEmbeddingRect(), QRect(10, 10, 200, 100));
    vo->StopEmbedding();
    vo->StopEmbedding();
    EXPECT_FALSE(vo->IsEmbedding());
}

} // namespace
