#ifndef AVFORMATDECODER_H
#define AVFORMATDECODER_H

// The decoder of every file and stream that the media libraries read:
// recordings, live TV, video files and network streams. It reads through
// the player's ring buffer, lets the media-format library split the input
// into streams and the codec library decode them.

extern "C" {
#include <libavutil/rational.h>
}

#include <QString>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <list>
#include <vector>

#include "audioinfo.h"
#include "decoderbase.h"
#include "zorvplayer.h"
#include "zorvtvexp.h"

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVInputFormat;
struct AVPacket;
struct AVStream;
struct SwsContext;
struct MediaFormatPictureCaptions;

class CC608Decoder;
class CC708Decoder;
class H264Parser;
class InteractiveTV;
class TeletextDecoder;
struct RingBufferIOBridge;
struct RenderOptionRefs;
struct VideoFrame_;

// The rates the frame-rate choice weighs, as the stream gives them.
struct ZTV_PUBLIC FpsInputs
{
    AVRational average {0, 1};        // the stream's average frame rate
    AVRational codecTimeBase {0, 1};  // the codec's time base
    int        ticksPerFrame {1};     // codec time-base ticks per frame
    AVRational containerTimeBase {0, 1};
    AVRational estimated {0, 1};      // the library's real-rate estimate
};

// The frame-rate choice: the first rate in range (3 to 121, exclusive) in
// the order the container kind trusts, else 29.97. Pure, for the tests;
// the codec rate it used is put in *codecRate when given.
ZTV_PUBLIC float ChooseNormalizedFps(const char *formatName, const FpsInputs &in,
                                     float *codecRate = nullptr);

// A timestamp difference masked to a stream's wrap width.
ZTV_PUBLIC int64_t wrap_masked_delta(int64_t value, int64_t base, int bits);

// The picture size of a codec context at its low-resolution shift.
ZTV_PUBLIC void video_dimensions_of(const AVCodecContext *ctx,
                                    int &width, int &height);

// The display aspect of a codec context; width / height or 4/3 when the
// sample aspect gives nothing sensible.
ZTV_PUBLIC float aspect_of_codec(const AVCodecContext *ctx);

// The display aspect of an H.264 stream from its parser.
ZTV_PUBLIC float aspect_of_h264(const H264Parser &parser);

// The canonical language key of a library language tag ("eng", "en",
// "ENG"); "und" for empty or one-letter texts.
ZTV_PUBLIC int get_canonical_language_key(const QString &text);

// Whether both bytes of an EIA-608 word have odd parity, by the decoder's
// table of 256 entries (1 for odd); a bad word is logged.
ZTV_PUBLIC bool cc608_good_parity(const std::array<int, 256> &table, uint16_t word);

// The media library's log callback: joins split lines and logs them.
ZTV_PUBLIC void zorv_av_log(void *ptr, int level, const char *fmt, va_list vl);

// Stream-change callbacks of the format context; the argument is the
// decoder.
ZTV_PUBLIC void HandleStreamChange(void *data);
// The video codec's buffer callback: decodes straight into a frame of the
// player's pool when the frame meets the codec's alignment, else into the
// library's own buffers (which the frame step converts).
int get_direct_render_buffer(AVCodecContext *c, AVFrame *pic, int flags);
ZTV_PUBLIC void HandleDVDStreamChange(void *data);
ZTV_PUBLIC void HandleBDStreamChange(void *data);

// Plays one half of a dual-mono pair on both outputs: with 2 channels and
// channel 0 or 1, the chosen half of every sample frame (sample size of
// the parameters) is copied over the other; anything else is left alone.
ZTV_PUBLIC void copy_one_channel(int channel, const AudioInfo &params,
                                 uint8_t *buffer, int size);

class ZTV_PUBLIC AvFormatDecoder : public DecoderBase
{
    friend void HandleStreamChange(void *data);
    friend void HandleDVDStreamChange(void *data);
    friend void HandleBDStreamChange(void *data);
    friend int get_direct_render_buffer(AVCodecContext *c, AVFrame *pic, int flags);

  public:
    AvFormatDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo,
                    PlayerFlags flags);
    ~AvFormatDecoder() override;

    static bool CanHandle(char testbuf[], const QString &filename,
                          int testbufsize = 2048);
    static void RegisterDecoderNames(RenderOptionRefs &opts);

    void Reset(bool reset_video_data, bool seek_reset,
               bool reset_file) override;
    int OpenFile(RingBuffer *rbuffer, bool novideo, char *testbuf,
                 int testbufsize) override;
    void SetEof(bool eof) override;

    bool GetFrame(DecodeTypes decodetype) override;
    int GetNumChapters(void) override;
    int GetCurrentChapter(int64_t framesPlayed) override;
    void GetChapterTimes(QList<int64_t> &times) override;
    int64_t GetChapter(int chapter) override;
    bool DoRewind(int64_t desiredFrame, bool discardFrames = true) override;
    bool DoFastForward(int64_t desiredFrame, bool discardFrames = true) override;
    void RequireIdrKeyframes(bool require) override;
    bool LastFrameIsKey(void) override { return false; }
    bool CodecIsMpeg(void) override { return m_codecIsMpeg; }
    void WriteStoredData(RingBuffer *rb, bool storevid,
                         int32_t timecodeOffset) override;
    int32_t UpdateStoredFrameNum(int32_t frame) override;
    QString GetDecoderName(void) override { return "ffmpeg"; }
    QString GetVideoCodecName(void) const override;
    ZorvCodecID GetVideoCodecID(void) const override { return m_videoCodecId; }
    void SeekReset(int64_t newkey, uint skipFrames, bool doFlush,
                   bool discardFrames) override;
    int64_t RebaseVideoTimecode(int64_t timecode) override;

    // ---- tracks and audio
    QString DescribeTrack(uint type, uint trackNo) override;
    int SetTrack(uint type, int trackNo) override;
    int AutoSelectTrack(uint type) override;
    int GetTeletextDecoderKind(void) const override;
    QString GetXDS(const QString &key) const override;
    QByteArray GetSubtitleHeader(uint trackNo) override;
    void GetAttachment(uint trackNo, QByteArray &filename,
                       QByteArray &data) override;
    bool SetAudioByComponentTag(int tag) override;
    bool SetVideoByComponentTag(int tag) override;
    // Pass-through can be switched off, never on again.
    void SetDisablePassThrough(bool disable) override;

    virtual int64_t RebaseVideoTimecode(const AVStream *st, int64_t timecode);
    virtual int GetSubtitleLanguage(uint subtitleIndex, uint streamIndex);
    // The language of the first teletext caption page at that address.
    virtual int GetTeletextLanguage(uint languageIndex);
    // The language a caption service is announced or found in; -1 when no
    // service of that type and number is known.
    virtual int GetCaptionLanguage(TrackType trackType, int serviceNo);
    virtual int GetAudioLanguage(uint audioIndex, uint streamIndex);
    virtual AudioTrackType GetAudioTrackType(uint streamIndex);
    virtual bool ProcessVideoPacket(AVStream *stream, AVPacket *pkt);
    virtual bool ProcessVideoFrame(AVStream *stream, AVFrame *mpa_pic);
    virtual bool ProcessDataPacket(AVStream *curstream, AVPacket *pkt,
                                   DecodeTypes decodetype);
    virtual void PollStreamChange(void) {}
    virtual void PostProcessTracks(void) {}
    // The next packet of the container; 0 or the library's negative error.
    // storePacket may be changed by a subclass that reads differently.
    virtual int ReadPacket(AVFormatContext *ctx, AVPacket *pkt,
                           bool &storePacket);

    // The format context while a file is open, for the player and tests.
    AVFormatContext *GetFormatContext(void) const { return m_ic; }
    bool GetForceDts(void) const { return m_forceDtsTimestamps; }
    bool GetDoNotSync(void) const { return m_dontSyncPositionMap; }
    int GetKeyframeDistance(void) const { return m_keyframeDist; }
    double GetFrameRate(void) const { return m_fps; }

    // Whether the dual-language flag of an audio stream is set.
    bool IsDualLanguage(const AVStream *st) const;
    void SetDualLanguage(const AVStream *st, bool dual);

  protected:
    int ScanStreams(bool novideo);
    void ScanVideoStream(int &scanerror);
    static bool IsRawTextCodec(int codecId);
    static bool IsRotated180(const AVStream *stream);
    // The decoder of a codec id by walking every codec, logging each.
    static const AVCodec *FindDecoderByWalk(int codecId);
    void InitVideoCodec(AVStream *stream, AVCodecContext *enc);
    bool OpenAVCodec(AVCodecContext *avctx, const AVCodec *codec);
    float normalized_fps(AVStream *stream, AVCodecContext *enc);
    void InitByteContext(void);
    int RunStreamAnalysis(void);
    void CloseStreamCodecs(void);
    void CloseFormatContext(void);
    // Opens the format context on the byte context with that format; on
    // failure the context is freed and null. Virtual so that a test can
    // make a demuxer refuse a file.
    virtual int OpenInput(const AVInputFormat *fmt, const char *filename);
    // The library's own estimate of start, duration and bit rate; virtual
    // so that a test can tell whether it ran.
    virtual void EstimateTimings(int64_t oldOffset);
    // Fills in start, duration and bit rate from the video stream.
    virtual void EstimateTimingsFromVideo(void);

    // ---- the packet loop and its steps
    bool StreamHasVideo(const AVFormatContext *ic);
    // Blank frames for a stream without video, while the pool has room.
    bool FillDummyVideoFrames(void);
    // False when the packet was dropped (its data already freed).
    bool PrepareVideoPacket(AVStream *stream, AVPacket *pkt);
    void MpegPreProcessPkt(AVStream *stream, AVPacket *pkt);
    // The number of frames that start in the packet.
    int H264PreProcessPkt(AVStream *stream, AVPacket *pkt);
    void HandleGopStart(AVPacket *pkt, bool can_reliably_parse_keyframes);
    // A new picture size or rate: key frames are measured again and every
    // timestamp of the old stream is forgotten.
    void ResetStreamTimestamps(void);
    // Closes the video codec and opens a new context with its settings;
    // on failure the stream is left without an open codec.
    void ReopenVideoCodec(AVStream *st, AVCodecContext *enc);
    // The caption bytes of a picture to decode, and whether they are SCTE
    // ones; once ATSC bytes came, SCTE bytes are ignored for good.
    const std::vector<uint8_t> *ChooseCaptionBytes(
        const MediaFormatPictureCaptions &captions, bool &scte);
    // The DTS of the first video packet after a library seek; the packets
    // read to find it wait to be processed. No value when none came.
    int64_t PeekLandingDts(const AVStream *st);
    // Converts a picture of the library's own buffers into a pool frame.
    bool ConvertIntoFrame(AVCodecContext *ctx, const AVFrame *pic,
                          VideoFrame_ *frame);

    // ---- audio
    // False only on a decoding error.
    bool ProcessAudioPacket(AVStream *curstream, AVPacket *pkt,
                            DecodeTypes decodetype);
    // True when the audio output was set up anew.
    bool SetupAudioStream(void);
    // Splits the track of a stream into its dual-mono halves, or merges
    // them again.
    void SetupAudioStreamSubIndexes(int streamIndex);
    bool CanPassThrough(const AVCodecContext *ctx, bool withProfile);
    // Whether the codec, not the audio output, reduces the channels.
    bool DecoderDownmixes(const AVCodecContext *ctx);
    // The processor's floating-point unit; virtual for the tests.
    virtual bool HasHardwareFpu(void) const;
    void RemoveAudioStreams(void);
    int AutoSelectAudioTrack(void);
    // Notes the dual-channel mode of the MPEG audio frame the packet
    // starts with.
    void NoteDualLanguage(const AVStream *st, const AVPacket *pkt);

    // Subtitles, teletext, VBI lines and carousel data of the packet loop.
    bool ProcessSubtitlePacket(AVStream *curstream, AVPacket *pkt);
    // False when the packet was not taken.
    bool ProcessTextSubtitlePacket(AVStream *curstream, AVPacket *pkt);
    void ProcessVBIDataPacket(const AVStream *stream, const AVPacket *pkt);
    void ProcessDVBDataPacket(const AVStream *stream, const AVPacket *pkt);
    void ProcessCarouselPacket(const AVStream *stream, const AVPacket *pkt);

    // Captions carried in the video: every block of a picture's caption
    // bytes, and one block of at most len bytes.
    void DecodeCaptionBlocks(const uint8_t *buf, size_t len, bool scte);
    void DecodeCaptionData(const uint8_t *buf, uint len, bool scte);
    // Rebuilds the caption tracks when the services seen in the last
    // seconds no longer match them.
    void RefreshCaptionTracks(bool check608, bool check708);

    // Caption, teletext, raw-text and carousel scans of the stream set.
    void ScanATSCCaptionStreams(int avIndex);
    void UpdateATSCCaptionTracks(void);
    void ScanTeletextCaptions(int avIndex);
    void ScanRawTextCaptions(int avIndex);
    void ScanCarouselBootInfo(void);

    // The decoder-owned codec context of a stream, made from its
    // parameters on first use; null for a stream out of range.
    AVCodecContext *GetCodecContext(const AVStream *st);
    void FreeCodecContext(const AVStream *st);
    // Puts ctx (may be null) in place of the stream's context, freeing it.
    void ReplaceCodecContext(const AVStream *st, AVCodecContext *ctx);

    bool               m_isDbIgnored {false};
    H264Parser        *m_h264Parser {nullptr};
    AVFormatContext   *m_ic {nullptr};
    RingBufferIOBridge *m_ioBridge {nullptr};
    VideoFrame_       *m_lastDecodedFrame {nullptr};
    SwsContext        *m_swsCtx {nullptr};
    bool               m_directRendering {false};
    bool               m_noDtsHack {false};
    bool               m_doRewind {false};
    bool               m_gopSet {false};
    bool               m_seenGop {false};
    int                m_seqCount {0};
    std::list<AVPacket *> m_storedPackets;
    std::list<AVPacket *> m_pendingSeekPackets;
    int                m_prevGopPos {0};
    bool               m_gotVideoFrame {false};
    bool               m_hasVideo {false};
    bool               m_needDummyVideoFrames {false};
    bool               m_skipAudio {false};
    bool               m_allowedQuit {false};
    uint32_t           m_startCodeState {0xFFFFFFFF};
    int64_t            m_lastVideoPts {0};
    int64_t            m_lastAudioPts {0};
    int64_t            m_lastCcPtsu {0};
    int64_t            m_firstVideoPts {0};
    bool               m_firstVideoPtsInUse {false};
    int64_t            m_faultyPts {0};
    int64_t            m_faultyDts {0};
    int64_t            m_lastPtsForFaultDetection {0};
    int64_t            m_lastDtsForFaultDetection {0};
    bool               m_ptsDetected {false};
    bool               m_reorderedPtsDetected {false};
    bool               m_ptsSelected {true};
    bool               m_forceDtsTimestamps {false};
    PlayerFlags        m_playerFlags {kNoFlags};
    ZorvCodecID        m_videoCodecId {kCodec_NONE};
    int                m_maxKeyframeDist {-1};
    bool               m_ignoreScte {false};
    uint32_t           m_invertScteField {0};
    uint32_t           m_lastScteField {0};
    CC608Decoder      *m_ccd608 {nullptr};
    CC708Decoder      *m_ccd708 {nullptr};
    TeletextDecoder   *m_ttd {nullptr};
    std::array<int, 256> m_cc608Parity {};
    std::array<bool, 68> m_ccX08InPmt {};
    std::array<bool, 68> m_ccX08InTracks {};
    InteractiveTV     *m_itv {nullptr};
    // Caption services the PMT announces, and those seen in the stream
    // that it does not; each with its track type (CC608 or CC708).
    DecoderStreamList  m_pmtTracks;
    std::vector<TrackType> m_pmtTrackTypes;
    DecoderStreamList  m_streamTracks;
    std::vector<TrackType> m_streamTrackTypes;
    uint8_t           *m_audioSamples {nullptr};
    bool               m_disablePassthru {false};
    // The description the output was last set up with; the input one
    // starts unlike any real one, so the first set-up always happens.
    AudioInfo          m_audioIn;
    AudioInfo          m_audioOut;
    float              m_fpsLastSelected {0.0F};
    bool               m_codecIsMpeg {false};
    bool               m_processFrames {true};
    // A packet read is under way (stream changes arrive inside one).
    bool               m_inRead {false};
    // The picture each decode hands out; reused.
    AVFrame           *m_picture {nullptr};

  private:
    struct OwnedCodec
    {
        const AVStream *stream;
        AVCodecContext *ctx;
    };
    std::vector<OwnedCodec> m_codecs;
};

#endif // AVFORMATDECODER_H
