#ifndef ZORVPLAYER_H
#define ZORVPLAYER_H

// The player as far as a one-frame grab and the decoders need it. A
// one-frame grab decodes nothing itself: frames come from a frame source
// a program (or a test) installs; without one no frame is ever grabbed.
// For the decoders it keeps the decoder, the audio player, one caption,
// teletext and subtitle reader each, and a pool of video frames in place
// of a video output.

#include <QImage>
#include <QList>
#include <QMutex>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "programinfo.h"
#include "videoframe.h"
#include "zorvtvexp.h"

class AudioPlayer;
class CC608Reader;
class CC708Reader;
class DecoderBase;
class InteractiveTV;
class PlayerContext;
class QWidget;
class SubtitleReader;
class TeletextReader;
class TV;

enum PlayerFlags
{
    kNoFlags     = 0x00000,
    // Degradations the libav decoder applies to its video codec.
    kDecodeLowRes         = 0x00001,
    kDecodeSingleThreaded = 0x00002,
    kDecodeFewBlocks      = 0x00004,
    kDecodeNoLoopFilter   = 0x00008,
    kDecodeNoDecode       = 0x00010,
    kVideoIsNull = 0x00100,   // no video output: frames are only grabbed
    kAudioMuted  = 0x10000,
};

class ZTV_PUBLIC ZorvPlayer
{
  public:
    // Where grabbed frames come from. grab gets the context whose file is
    // played and the frame asked for (counted from the start of the file
    // when absolute), sets the aspect ratio and returns the frame, or a
    // null image when there is none.
    struct FrameSource
    {
        double frameRate {25.0};
        std::function<QImage(const PlayerContext &ctx, uint64_t frameNumber,
                             bool absolute, float &aspect)> grab;
    };
    // An empty grab function removes the source.
    static void SetFrameSource(const FrameSource &source);

    explicit ZorvPlayer(PlayerFlags flags = kNoFlags);
    virtual ~ZorvPlayer();

    ZorvPlayer(const ZorvPlayer &) = delete;
    ZorvPlayer &operator=(const ZorvPlayer &) = delete;

    void SetPlayerInfo(TV *tv, QWidget *widget, PlayerContext *ctx);
    PlayerFlags GetPlayerFlags(void) const { return m_flags; }
    PlayerContext *GetPlayerContext(void) const { return m_playerCtx; }

    // One frame as 32-bit RGB pixels (0xffRRGGBB), width x height x 4
    // bytes in a buffer the caller frees with delete[]; null, with every
    // out-value 0, when there is no frame.
    char *GetScreenGrabAtFrame(uint64_t frameNum, bool absolute, int &bufflen,
                               int &vw, int &vh, float &ar);
    // The frame at secondsin times the frame rate, counted from where the
    // file starts playing.
    char *GetScreenGrab(int secondsin, int &bufflen, int &vw, int &vh,
                        float &ar);

    // ---- the decoder
    // Owned; deletes the one it replaces.
    void SetDecoder(DecoderBase *dec);
    DecoderBase *GetDecoder(void) const { return m_decoder; }
    // Makes the decoder for a source whose first bytes are in testbuf.
    // Recordings of the old software encoder get their decoder; no other
    // file decoder is part of this build yet.
    virtual void CreateDecoder(char *testbuf, int testreadsize);
    // Opens the context's ring buffer with the decoder CreateDecoder made:
    // a negative result on failure, else what the decoder's OpenFile said.
    int OpenFile(void);
    // Plays nothing through the dummy decoder, for inputs without a stream.
    int OpenDummy(void);
    void SetWatchingRecording(bool mode) { m_watchingRecording = mode; }
    void SetLiveTV(bool livetv) { m_liveTV = livetv; }
    void SetTranscoding(bool value) { m_transcoding = value; }
    bool HasFullPositionMap(void) const { return m_hasFullPositionMap; }

    // ---- what the decoder reports
    virtual void SetFramesPlayed(uint64_t played);
    uint64_t GetFramesPlayed(void) const { return m_framesPlayed; }
    virtual void SetFileLength(int total, int frames);
    int GetTotalLength(void) const { return m_totalLength; }
    int GetTotalFrames(void) const { return m_totalFrames; }
    // A distance of 0 or less keeps the one known.
    virtual void SetKeyframeDistance(int keyframedistance);
    int GetKeyframeDistance(void) const { return m_keyframeDist; }
    virtual void SetDuration(int duration);
    // The recorder's position and duration entries from first to the end;
    // false unless a recording is being written by a recorder this player
    // reaches, or when a later recording of the live-TV chain exists.
    virtual bool PosMapFromEnc(uint64_t first, frm_offset_map_t &posMap,
                               frm_offset_map_t &durMap);
    // The decoder reached the next file of the live-TV chain.
    virtual void FileChangedCallback(void);
    virtual void TracksChanged(uint trackType);
    virtual bool ForcedSubtitlesFavored(void) const;
    void SetAllowForcedSubtitles(bool allow) { m_allowForcedSubtitles = allow; }
    bool GetAllowForcedSubtitles(void) const { return m_allowForcedSubtitles; }
    // Carried out by the player's event loop.
    void EnableForcedSubtitles(bool enable);
    void SaveTotalDuration(void);
    void SaveTotalFrames(void);
    float GetPlaySpeed(void) const { return m_playSpeed; }
    bool IsErrored(void) const { return m_errored; }

    // ---- audio, captions and interactive TV
    AudioPlayer *GetAudio(void) { return m_audio.get(); }
    // The plain player has one reader of each kind and ignores the number.
    CC608Reader *GetCC608Reader(uint id = 0);
    CC708Reader *GetCC708Reader(uint id = 0);
    TeletextReader *GetTeletextReader(uint id = 0);
    virtual SubtitleReader *GetSubReader(uint num = 0);
    // None unless one was installed (the player does not own it).
    virtual InteractiveTV *GetInteractiveTV(void) { return m_interactiveTV; }
    void SetInteractiveTV(InteractiveTV *itv) { m_interactiveTV = itv; }

    // ---- video frames
    // The video output's pool: count frames of the current size. Without
    // a pool there is no video output.
    void CreateVideoFrames(uint count);
    // Stores a positive size and a frame rate in (0, 121); the pool's
    // frames follow the size.
    virtual void SetVideoParams(int width, int height, double fps,
                                int scan = 0);
    int GetVideoWidth(void) const { return m_videoWidth; }
    int GetVideoHeight(void) const { return m_videoHeight; }
    double GetFrameRate(void) const { return m_videoFrameRate; }
    float GetVideoAspect(void) const { return m_videoAspect; }
    VideoFrame *GetNextVideoFrame(void);
    virtual void ReleaseNextVideoFrame(VideoFrame *buffer, int64_t timecode,
                                       bool wrap = true);
    void DiscardVideoFrame(VideoFrame *buffer);
    void DiscardVideoFrames(bool next_frame_keyframe);
    // The decoder no longer refers to the frame.
    void DeLimboFrame(VideoFrame *frame);
    void ClearDummyVideoFrame(VideoFrame *frame);
    int GetFreeVideoFrames(void) const;
    void DrawSlice(VideoFrame *frame, int x, int y, int w, int h);
    // Frames handed over as decoded, oldest first.
    QList<VideoFrame *> GetDecodedVideoFrames(void) const;

    // ---- as a picture-in-picture of another player
    // The frame last shown (null when none), with the video size. While
    // a frame is returned the current-frame lock stays held: hand the
    // frame back with ReleaseCurrentFrame.
    VideoFrame *GetCurrentFrame(int &width, int &height);
    void ReleaseCurrentFrame(VideoFrame *frame);
    // Until the display loop joins the player, whoever shows frames sets
    // the one last shown; null for none.
    void SetCurrentFrame(VideoFrame *frame);
    // Active: the PiP that keys go to. Visible: drawn at all.
    bool IsPIPActive(void) const { return m_pipActive; }
    bool IsPIPVisible(void) const { return m_pipVisible; }
    void SetPIPActive(bool active) { m_pipActive = active; }
    void SetPIPVisible(bool visible) { m_pipVisible = visible; }

  protected:
    bool             m_liveTV {false};
    bool             m_watchingRecording {false};
    bool             m_transcoding {false};
    bool             m_errored {false};
    float            m_playSpeed {1.0F};
    // The player re-selects captions when their tracks change.
    bool             m_captionsReselect {false};
    bool             m_captionsNeedSelection {false};
    bool             m_forcedSubtitlesRequested {false};
    int64_t          m_tcWrapOffset {0};

  private:
    int OpenWithDecoder(char *testbuf, int testreadsize);
    void AllocateFrameBuffers(void);

    PlayerFlags    m_flags {kNoFlags};
    TV            *m_tv {nullptr};
    QWidget       *m_parentWidget {nullptr};
    PlayerContext *m_playerCtx {nullptr};

    DecoderBase   *m_decoder {nullptr};
    bool           m_hasFullPositionMap {false};
    uint64_t       m_framesPlayed {0};
    int            m_totalLength {0};
    int            m_totalFrames {0};
    int            m_keyframeDist {30};
    int            m_totalDuration {0};
    bool           m_allowForcedSubtitles {true};
    bool           m_defaultCCModeOff {true};

    std::unique_ptr<AudioPlayer>    m_audio;
    std::unique_ptr<CC608Reader>    m_cc608;
    std::unique_ptr<CC708Reader>    m_cc708;
    std::unique_ptr<TeletextReader> m_teletext;
    std::unique_ptr<SubtitleReader> m_subReader;
    InteractiveTV *m_interactiveTV {nullptr};

    QMutex                     m_currentFrameLock;
    VideoFrame                *m_currentFrame {nullptr};
    bool                       m_pipActive {false};
    bool                       m_pipVisible {true};

    mutable QMutex             m_framesLock;
    int                        m_videoWidth {0};
    int                        m_videoHeight {0};
    float                      m_videoAspect {0.0F};
    double                     m_videoFrameRate {0.0};
    std::vector<VideoFrame>    m_frames;
    std::vector<std::vector<unsigned char>> m_frameBuffers;
    QList<VideoFrame *>        m_freeFrames;
    QList<VideoFrame *>        m_usedFrames;
    QList<VideoFrame *>        m_decodedFrames;
    // Handed over, and maybe still a reference of the decoder's codec.
    QList<VideoFrame *>        m_decodeHeld;
    static constexpr size_t    kFrameAlign {64};
};

#endif // ZORVPLAYER_H
