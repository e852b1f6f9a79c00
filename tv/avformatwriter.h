#ifndef AVFORMATWRITER_H
#define AVFORMATWRITER_H

#include <QList>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "filewriterbase.h"
#include "zorvtvexp.h"

class RingBuffer;
struct RingBufferIOBridge;

// Encodes with the media-format library's encoders and muxes with its
// muxers, writing the muxed bytes through a write-mode ring buffer.
class ZTV_PUBLIC AVFormatWriter : public FileWriterBase
{
  public:
    AVFormatWriter() = default;
    ~AVFormatWriter() override;

    AVFormatWriter(const AVFormatWriter &) = delete;
    AVFormatWriter &operator=(const AVFormatWriter &) = delete;

    bool Init(void) override;
    bool OpenFile(void) override;
    bool CloseFile(void) override;

    int WriteVideoFrame(VideoFrame_ *frame) override;
    int WriteAudioFrame(unsigned char *buf, int fnum, long long &timecode) override;
    int WriteTextFrame(int /*vbimode*/, unsigned char * /*buf*/, int /*len*/,
                       long long /*timecode*/, int /*pagenr*/) override
    {
        return 1;
    }

    bool ReOpen(const QString &filename);
    bool NextFrameIsKeyFrame(void);

    // For checks: the muxer and the encoders as set up.
    AVFormatContext *FormatContext(void) const { return m_ctx; }
    AVCodecContext *VideoContext(void) const { return m_videoCtx; }
    AVCodecContext *AudioContext(void) const { return m_audioCtx; }

  protected:
    AVStream *AddVideoStream(void);
    bool OpenVideo(void);
    AVStream *AddAudioStream(void);
    bool OpenAudio(void);
    static bool FindAudioFormat(AVCodecContext *ctx, const AVCodec *c,
                                AVSampleFormat format);
    AVFrame *AllocPicture(AVPixelFormat pix_fmt);
    AVRational GetCodecTimeBase(void);
    void Cleanup(void);

  private:
    QString LOC(void) const;
    void SetOffsetFromFirstPacket(long long tc);
    // Frees the muxer and its streams; the I/O context stays.
    void FreeFormatContext(void);

    // A trailer without a header is not a file the muxer can finish.
    bool                m_headerWritten {false};
    bool                m_timecodeOffsetKnown {false};
    RingBufferIOBridge *m_avfRingBuffer {nullptr};
    RingBuffer         *m_ringBuffer {nullptr};
    AVOutputFormat      m_fmt {};
    AVFormatContext    *m_ctx {nullptr};
    AVStream           *m_videoStream {nullptr};
    const AVCodec      *m_avVideoCodec {nullptr};
    AVCodecContext     *m_videoCtx {nullptr};
    AVStream           *m_audioStream {nullptr};
    const AVCodec      *m_avAudioCodec {nullptr};
    AVCodecContext     *m_audioCtx {nullptr};
    AVFrame            *m_picture {nullptr};
    AVFrame            *m_tmpPicture {nullptr};
    AVFrame            *m_audPicture {nullptr};
    AVPacket           *m_packet {nullptr};
    unsigned char      *m_audioInBuf {nullptr};
    unsigned char      *m_audioInPBuf {nullptr};

    QList<long long>    m_bufferedVideoFrameTimes;
    QList<int>          m_bufferedVideoFrameTypes;
    QList<long long>    m_bufferedAudioFrameTimes;
};

#endif // AVFORMATWRITER_H
