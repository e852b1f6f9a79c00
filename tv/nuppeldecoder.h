#ifndef NUPPELDECODER_H
#define NUPPELDECODER_H

// The decoder of the system's older software-encoded recordings: RTjpeg,
// LZO-packed, raw and libav-coded pictures, MP3, AC-3 or PCM audio and
// caption text, in the container of nuppelvideo.h. For a transcoding host
// it keeps the frames it read, unchanged, to write them on.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <QString>

#include <cstdint>
#include <list>
#include <memory>

#include "decoderbase.h"
#include "nuppelvideo.h"
#include "zorvtvexp.h"

class RTjpeg;
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct VideoFrame_;

// One frame kept for copying on: its header and, when it had one, its
// packet.
struct StoredRawFrame
{
    NuppelFrameHeader    header;
    std::vector<uint8_t> packet;
    bool                 hasPacket {false};
};

class ZTV_PUBLIC NuppelDecoder : public DecoderBase
{
  public:
    NuppelDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo);
    ~NuppelDecoder() override;

    // Whether the first 11 bytes carry one of the two magics.
    static bool CanHandle(char testbuf[], int testbufsize);

    int OpenFile(RingBuffer *rbuffer, bool novideo, char *testbuf,
                 int testbufsize) override;
    bool GetFrame(DecodeTypes decodetype) override;
    bool LastFrameIsKey(void) override { return m_lastKey == m_framesPlayed; }
    void WriteStoredData(RingBuffer *rb, bool storevid,
                         int32_t timecodeOffset) override;
    void ClearStoredData(void) override;
    int32_t UpdateStoredFrameNum(int32_t frame) override;
    QString GetDecoderName(void) override { return "nuppel"; }
    QString GetVideoCodecName(void) const override;
    ZorvCodecID GetVideoCodecID(void) const override;
    void SeekReset(int64_t newkey, uint skipFrames, bool doFlush,
                   bool discardFrames) override;

    // For the tests and the host programs.
    const NuppelFileHeader &GetFileHeader(void) const { return m_fileHeader; }
    bool HasExtendedData(void) const { return m_hasExtendedData; }
    const NuppelExtendedData &GetExtendedData(void) const { return m_extradata; }
    int GetVideoWidth(void) const { return m_videoWidth; }
    int GetVideoHeight(void) const { return m_videoHeight; }
    int GetEffectiveAudioRate(void) const { return m_effDsp; }
    int GetTotalLength(void) const { return m_totalLength; }
    int64_t GetTotalFrames(void) const { return m_totalFrames; }
    bool HasKeyFrameAdjustTable(void) const { return m_hasKeyFrameAdjustTable; }
    size_t GetStoredFrameCount(void) const { return m_storedFrames.size(); }
    VideoFrame_ *GetLastDecodedFrame(void) const { return m_decodedVideoFrame; }

  protected:
    bool DecodeFrame(const NuppelFrameHeader &frameheader,
                     const uint8_t *strm, VideoFrame_ *frame);
    bool InitAVCodecVideo(int codecNumber);
    bool InitAVCodecAudio(AVCodecID codec);
    void CloseVideoCodec(void);
    void CloseAudioCodec(void);
    void StoreRawFrame(const uint8_t *packet);
    // Writes a packed 4:2:0 picture into the frame's planes, row by row.
    void CopyPlanesToFrame(const uint8_t *src, int width, int height,
                           VideoFrame_ *frame) const;

    static int AcquireFrameBuffer(AVCodecContext *ctx, AVFrame *pic, int flags);

  private:
    bool ReadFileHeader(NuppelFileHeader *header);
    bool ReadFrameHeader(NuppelFrameHeader *header);
    // Reads len bytes into the scan buffer, growing it; a payload too
    // large for it is skipped. False on a short read or a failed skip.
    bool ReadScanPacket(int64_t len);
    // The payload of the table frame ("Q" or "K") at offset, as far as it
    // could be read; false, logged, when the frame is no such table.
    bool ReadTable(int64_t offset, char type, std::vector<uint8_t> &table);
    void ReadSeekTable(void);
    void ReadKeyFrameAdjustTable(void);
    bool GrowStreamBuffer(int64_t len);
    bool ReadPacketAndDecodeVideo(DecodeTypes decodetype, int64_t position);
    bool HandleAudio(void);
    void HandleEmbeddedHeader(void);
    // The frame rate durations are reckoned with: 29.97 for a bad one.
    double DurationRate(void) const;
    void AddPositionMapDuration(int64_t frame);
    bool FrameFits(const VideoFrame_ *frame) const;
    bool DecodeLibavPicture(const NuppelFrameHeader &frameheader,
                            const uint8_t *strm, VideoFrame_ *frame);

    NuppelFileHeader   m_fileHeader;
    NuppelFrameHeader  m_frameHeader;
    std::unique_ptr<RTjpeg> m_rtjd;

    int     m_videoWidth {0};
    int     m_videoHeight {0};
    int     m_videoSize {0};
    double  m_videoFrameRate {0.0};
    int     m_audioSamplerate {44100};

    std::vector<uint8_t> m_ffmpegExtradata;

    NuppelExtendedData m_extradata;
    bool    m_hasExtendedData {false};

    int     m_totalLength {0};
    int64_t m_totalFrames {0};
    int     m_effDsp {0};

    VideoFrame_ *m_directFrame {nullptr};
    VideoFrame_ *m_decodedVideoFrame {nullptr};

    const AVCodec  *m_mpaVidCodec {nullptr};
    AVCodecContext *m_mpaVidCtx {nullptr};
    const AVCodec  *m_mpaAudCodec {nullptr};
    AVCodecContext *m_mpaAudCtx {nullptr};
    AVFrame        *m_picture {nullptr};

    uint8_t *m_audioSamples {nullptr};
    bool     m_directRendering {false};
    char     m_lastCt {'1'};

    // Every packet lands here; 16-byte aligned, grown on demand.
    uint8_t *m_strm {nullptr};
    int64_t  m_strmSize {0};
    // The scan buffer of the opening.
    std::vector<uint8_t> m_scanBuf;

    std::vector<uint8_t> m_buf;      // RTjpeg output
    std::vector<uint8_t> m_buf2;     // LZO output
    uint8_t *m_planes[3] {nullptr, nullptr, nullptr};

    std::list<StoredRawFrame> m_storedFrames;

    int     m_videoByteTotal {0};
    int     m_videoFrameCount {0};
    bool    m_readAheadDone {false};
};

#endif // NUPPELDECODER_H
