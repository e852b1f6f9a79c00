#ifndef DECODERBASE_H
#define DECODERBASE_H

// What every decoder a player drives shares: picture geometry and rate,
// the frame counters, the end-of-file state, the position and duration
// maps, seeking by key frames, and the track lists with their selections.

extern "C" {
#include <libavutil/rational.h>
}

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

#include "programinfo.h"
#include "zorvcodecid.h"
#include "zorvtvexp.h"

class AudioPlayer;
class RingBuffer;
class ZorvPlayer;

// What one GetFrame call must produce. With nothing, frames are still
// counted and indexes built.
enum DecodeTypes
{
    kDecodeNothing = 0x00,
    kDecodeVideo   = 0x01,
    kDecodeAudio   = 0x02,
    kDecodeAV      = 0x03,
};

// Every value but kEofStateNone ends the input for a decoder.
enum EofState
{
    kEofStateNone      = 0,
    kEofStateAtEnd     = 1, // the decoder reached the end of its input
    kEofStateSwitching = 2, // the player switches programmes or streams
};

enum TrackType
{
    kTrackTypeUnknown = 0,
    kTrackTypeAudio,
    kTrackTypeVideo,
    kTrackTypeSubtitle,
    kTrackTypeCC608,
    kTrackTypeCC708,
    kTrackTypeTeletextCaptions,
    kTrackTypeTeletextMenu,
    kTrackTypeRawText,
    kTrackTypeAttachment,
    kTrackTypeCount,

    // Handled by the player: no list of the decoder's.
    kTrackTypeTextSubtitle,
};
ZTV_PUBLIC QString toString(TrackType type);
// The track type an action names by its prefix, -1 for none.
ZTV_PUBLIC int toTrackType(const QString &str);

enum AudioTrackType
{
    kAudioTypeNormal = 0,
    kAudioTypeAudioDescription,
    kAudioTypeCleanEffects,
    kAudioTypeHearingImpaired,
    kAudioTypeSpokenSubs,
    kAudioTypeCommentary,
};
ZTV_PUBLIC QString toString(AudioTrackType type);

// One track of a decoder.
class ZTV_PUBLIC DecoderStreamInfo
{
  public:
    DecoderStreamInfo(void) = default;
    DecoderStreamInfo(int streamIndex, int language, int languageIndex,
                      int streamId, int channels, bool easyReader = false,
                      bool wideAspectRatio = false, bool forced = false,
                      AudioTrackType audioType = kAudioTypeNormal);
    DecoderStreamInfo(int streamIndex, int language, int languageIndex,
                      int streamId, int subStreamIndex, int channels,
                      bool easyReader, bool wideAspectRatio, bool forced,
                      AudioTrackType audioType);

    int            m_streamIndex {-1};    // container stream, -1 none
    int            m_subStreamIndex {-1}; // half of a dual-mono pair
    int            m_language {-2};       // ISO 639 key, 0 none
    int            m_languageIndex {0};   // tells equal languages apart
    int            m_streamId {-1};       // caption channel or service
    bool           m_easyReader {false};
    bool           m_wideAspectRatio {false};
    int            m_channels {2};
    bool           m_forced {false};
    AudioTrackType m_audioType {kAudioTypeNormal};
};
using DecoderStreamList = std::vector<DecoderStreamInfo>;

// One key frame of the position map.
struct PositionMapEntry
{
    int64_t index;    // key of the stored map (frame, GOP or key frame)
    int64_t adjFrame; // index times the key-frame distance, or adjusted
    int64_t pos;      // byte offset; negative: not a seek target
};

class ZTV_PUBLIC DecoderBase
{
  public:
    DecoderBase(ZorvPlayer *parent, const ProgramInfo &pginfo);
    virtual ~DecoderBase();

    DecoderBase(const DecoderBase &) = delete;
    DecoderBase &operator=(const DecoderBase &) = delete;

    // ---- the player's interface, in the order subclasses keep
    virtual void Reset(bool reset_video_data, bool seek_reset,
                       bool reset_file);
    // Negative on failure, 0 opened, 1 opened with a position map.
    virtual int OpenFile(RingBuffer *rbuffer, bool novideo, char *testbuf,
                         int testbufsize) = 0;
    virtual void SetEofState(EofState eof) { m_atEof = eof; }
    virtual void SetEof(bool eof)
    {
        m_atEof = eof ? kEofStateAtEnd : kEofStateNone;
    }
    virtual void SetDecodeExtraAudio(bool ok) { m_decodeExtraAudio = ok; }
    virtual void SetDisablePassThrough(bool /*disable*/) {}
    virtual void SetWatchingRecording(bool mode);
    // False at the end of the input or on failure.
    virtual bool GetFrame(DecodeTypes decodetype) = 0;
    virtual int GetNumChapters(void) { return 0; }
    virtual int GetCurrentChapter(int64_t /*framesPlayed*/) { return 0; }
    virtual void GetChapterTimes(QList<int64_t> & /*times*/) {}
    virtual int64_t GetChapter(int /*chapter*/) { return m_framesPlayed; }
    virtual bool DoRewind(int64_t desiredFrame, bool discardFrames = true);
    virtual bool DoFastForward(int64_t desiredFrame,
                               bool discardFrames = true);
    virtual void RequireIdrKeyframes(bool /*require*/) {}
    virtual int64_t RebaseVideoTimecode(int64_t timecode) { return timecode; }
    virtual bool LastFrameIsKey(void) = 0;
    virtual bool CodecIsMpeg(void) { return false; }
    virtual void WriteStoredData(RingBuffer *rb, bool storevid,
                                 int32_t timecodeOffset) = 0;
    virtual void ClearStoredData(void) {}
    virtual void SetRawAudioState(bool state) { m_getRawFrames = state; }
    virtual bool GetRawAudioState(void) const { return m_getRawFrames; }
    virtual void SetRawVideoState(bool state) { m_getRawVideo = state; }
    virtual bool GetRawVideoState(void) const { return m_getRawVideo; }
    virtual int32_t UpdateStoredFrameNum(int32_t frame) = 0;
    virtual double GetFPS(void) const { return m_fps; }
    virtual void PublishFramesPlayed(void);
    virtual QString GetDecoderName(void) = 0;
    virtual QString GetVideoCodecName(void) const { return QString(); }
    virtual ZorvCodecID GetVideoCodecID(void) const = 0;
    virtual void *GetCodecPrivateData(void) { return nullptr; }
    virtual void EmptyPositionMap(void);
    // True when the position map grew.
    virtual bool SyncPositionMap(void);
    virtual bool PosMapFromDb(void);
    virtual bool PosMapFromEnc(void);
    // True on an exact match; else the nearest entries around the value
    // (0 and -1 on an empty map).
    virtual bool FindPosition(int64_t desired_value, bool search_adjusted,
                              int &lower_bound, int &upper_bound);
    virtual void SeekReset(int64_t newkey, uint skipFrames, bool doFlush,
                           bool discardFrames);
    virtual QStringList GetTracks(uint type);
    virtual int GetTrackCount(uint type);
    // The track's language index (a teletext caption track's page).
    virtual int GetTrackLanguageKey(uint type, uint trackNo);
    virtual QString DescribeTrack(uint type, uint trackNo);
    // Returns the current track; -1 selects none.
    virtual int SetTrack(uint type, int trackNo);
    // False when a track of the same stream id is listed.
    virtual bool AddTrack(uint type, const DecoderStreamInfo &info);
    virtual int GetTeletextDecoderKind(void) const { return -1; }
    virtual QString GetXDS(const QString & /*key*/) const { return QString(); }
    virtual QByteArray GetSubtitleHeader(uint /*trackNo*/)
    {
        return QByteArray();
    }
    virtual void GetAttachment(uint /*trackNo*/, QByteArray & /*filename*/,
                               QByteArray & /*data*/)
    {
    }
    virtual bool SetAudioByComponentTag(int /*tag*/) { return false; }
    virtual bool SetVideoByComponentTag(int /*tag*/) { return false; }
    virtual int AutoSelectTrack(uint type);
    virtual bool DoRewindSeek(int64_t desiredFrame);
    virtual void DoFastForwardSeek(int64_t desiredFrame, bool &needflush);

    // ---- state the player sets and reads
    void SetProgramInfo(const ProgramInfo &pginfo);
    void SetLiveTV(bool live) { m_liveTV = live; }
    void SetTranscoding(bool value) { m_transcoding = value; }
    void SetSeekSnap(uint64_t snap) { m_seekSnap = snap; }
    uint64_t GetSeekSnap(void) const { return m_seekSnap; }
    void SetTotalDurationTracking(bool track) { m_trackTotalDuration = track; }
    void SetDecodeEverySubtitle(bool all) { m_decodeAllSubtitles = all; }
    EofState GetEof(void) const { return m_atEof; }
    int64_t GetFramesPlayed(void) const { return m_framesPlayed; }
    int64_t GetFramesRead(void) const { return m_framesRead; }
    uint GetNominalBitrate(void) const { return m_bitrate; }
    int GetTrack(uint type) const;
    bool IsErrored(void) const { return m_errored; }
    bool IsVideoInverted(void) const { return m_videoInverted; }
    void SetReadAdjustment(int64_t adjust) { m_readAdjust = adjust; }
    void SetWaitingForChange(bool wait) { m_waitingForChange = wait; }
    bool IsWaitingForChange(void) const { return m_waitingForChange; }
    // The reading reached the next file of a live-TV chain.
    void FileChanged(void);
    void ResetTotalDuration(void) { m_totalDuration = AVRational{0, 1}; }
    void SaveTotalDuration(void);
    void SaveTotalFrames(void);

    // ---- position and duration maps
    // The last mapped frame, after a resync when it is below the wanted.
    int64_t ConditionallyUpdatePosMap(int64_t desiredFrame);
    uint64_t GetPositionMapSize(void) const;
    bool HasPositionMap(void) const { return GetPositionMapSize() != 0; }
    int64_t GetEntryKey(const PositionMapEntry &entry) const;
    int64_t GetLastMappedFrame(void) const;
    // Stores the entries with an index in [first, last]; their count.
    uint64_t SavePositionMapDelta(int64_t first, int64_t last);
    // Interpolates within the map, extrapolates past it with the ratio.
    static uint64_t TranslatePosition(const frm_offset_map_t &map, uint64_t key,
                                      float fallback_ratio);
    uint64_t TranslatePositionFrameToMs(uint64_t position,
                                        float fallback_framerate,
                                        const MarkMap &cutlist);
    uint64_t TranslatePositionMsToFrame(uint64_t dur_ms,
                                        float fallback_framerate,
                                        const MarkMap &cutlist);
    // Removes the cut regions from an absolute position, and back.
    static uint64_t TranslatePositionAbsToRel(const MarkMap &deleteMap,
                                              uint64_t absPosition,
                                              const frm_offset_map_t &map,
                                              float fallback_ratio);
    static uint64_t TranslatePositionRelToAbs(const MarkMap &deleteMap,
                                              uint64_t relPosition,
                                              const frm_offset_map_t &map,
                                              float fallback_ratio);

    // ---- tracks
    DecoderStreamInfo GetTrackInfo(uint type, uint trackNo);
    int ChangeTrack(uint type, int dir);
    int NextTrack(uint type);
    int PrevTrack(uint type);
    void AutoSelectTracks(void);

  protected:
    // The frame count to decode beyond the key frame a seek landed on.
    int NormalFrames(int64_t desiredFrame) const;

    ZorvPlayer  *m_parent {nullptr};
    ProgramInfo *m_playbackInfo {nullptr};
    AudioPlayer *m_audio {nullptr};
    RingBuffer  *m_ringBuffer {nullptr};

    int        m_currentWidth {640};
    int        m_currentHeight {480};
    float      m_currentAspect {1.33333F};
    double     m_fps {29.97};
    uint       m_bitrate {4000};

    int64_t    m_framesPlayed {0};
    int64_t    m_framesRead {0};
    AVRational m_totalDuration {0, 1};
    int64_t    m_lastKey {0};
    int        m_keyframeDist {-1};
    int64_t    m_indexOffset {0};
    bool       m_trackTotalDuration {false};

    EofState   m_atEof {kEofStateNone};
    bool       m_seekFrameByFrame {false};
    bool       m_transcoding {false};

    bool       m_hasFullPositionMap {false};
    bool       m_recordingHasPositionMap {false};
    bool       m_posmapStarted {false};
    MarkTypes  m_positionMapType {MARK_UNSET};

    // Guards the position map, both duration maps and the update time.
    mutable QRecursiveMutex       m_positionMapLock;
    std::vector<PositionMapEntry> m_positionMap;
    frm_offset_map_t              m_frameToDurMap;
    frm_offset_map_t              m_durToFrameMap;
    bool                          m_dontSyncPositionMap {false};
    QDateTime                     m_lastPositionMapUpdate;

    uint64_t   m_seekSnap {UINT64_MAX};
    bool       m_liveTV {false};
    bool       m_watchingRecording {false};

    bool       m_hasKeyFrameAdjustTable {false};
    bool       m_decodeExtraAudio {false};
    bool       m_getRawFrames {false};
    bool       m_getRawVideo {false};
    bool       m_errored {false};
    bool       m_waitingForChange {false};
    int64_t    m_readAdjust {0};
    bool       m_justAfterChange {false};
    bool       m_videoInverted {false};
    bool       m_decodeAllSubtitles {false};

    // Guarded by avcodeclock.
    std::array<int, kTrackTypeCount>               m_currentTrack {};
    std::array<DecoderStreamList, kTrackTypeCount> m_tracks;
    std::array<DecoderStreamInfo, kTrackTypeCount> m_wantedTrack;
    std::array<DecoderStreamInfo, kTrackTypeCount> m_selectedTrack;

    // The user's languages, best first.
    std::vector<int> m_languagePreference;
};

#endif // DECODERBASE_H
