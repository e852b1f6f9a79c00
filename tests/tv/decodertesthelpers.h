#ifndef ZORV_TEST_DECODERTESTHELPERS_H
#define ZORV_TEST_DECODERTESTHELPERS_H

// What the decoder-base tests share: a player that notes what its decoder
// tells it, a ring buffer that notes where it is moved to, and a decoder
// whose frames are a script of position-map entries.

#include <gtest/gtest.h>

#include <QMutexLocker>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "decoderbase.h"
#include "logcapture.h"
#include "ringbuffer.h"
#include "zorvplayer.h"

namespace dectest
{
// The console log with the playback lines, where the decoders log.
class PlaybackLogCapture : public DebugLogCapture
{
  public:
    PlaybackLogCapture(void) { verboseMask |= VB_PLAYBACK; }
};

class RecordingPlayer : public ZorvPlayer
{
  public:
    // The recorder's answer to PosMapFromEnc; unset: the player's own.
    using EncoderMaps =
        std::function<bool(uint64_t, frm_offset_map_t &, frm_offset_map_t &)>;

    void SetFramesPlayed(uint64_t played) override
    {
        m_calls << QString("SetFramesPlayed(%1)").arg(played);
        ZorvPlayer::SetFramesPlayed(played);
    }
    void SetFileLength(int total, int frames) override
    {
        m_calls << QString("SetFileLength(%1, %2)").arg(total).arg(frames);
        ZorvPlayer::SetFileLength(total, frames);
    }
    void SetKeyframeDistance(int dist) override
    {
        m_calls << QString("SetKeyframeDistance(%1)").arg(dist);
        ZorvPlayer::SetKeyframeDistance(dist);
    }
    bool PosMapFromEnc(uint64_t first, frm_offset_map_t &posMap,
                       frm_offset_map_t &durMap) override
    {
        m_calls << QString("PosMapFromEnc(%1)").arg(first);
        if (m_encoderMaps)
            return m_encoderMaps(first, posMap, durMap);
        return ZorvPlayer::PosMapFromEnc(first, posMap, durMap);
    }
    void FileChangedCallback(void) override
    {
        m_calls << "FileChangedCallback";
        ZorvPlayer::FileChangedCallback();
    }
    void TracksChanged(uint type) override
    {
        m_calls << QString("TracksChanged(%1)").arg(type);
        ZorvPlayer::TracksChanged(type);
    }
    bool ForcedSubtitlesFavored(void) const override { return m_forcedFavored; }

    int Count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : m_calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

    using ZorvPlayer::m_liveTV;
    QStringList  m_calls;
    EncoderMaps  m_encoderMaps;
    bool         m_forcedFavored {false};
};

// A source that is never read: the seeks land in a list.
class SeekRingBuffer : public RingBuffer
{
  public:
    explicit SeekRingBuffer(RingBufferType type = kRingBufferType_File)
        : RingBuffer(type)
    {
        m_filename = "seek-test";
        m_safeFilename = m_filename;
    }
    ~SeekRingBuffer() override { KillReadAheadThread(); }

    long long GetReadPosition(void) const override { return m_pos; }
    bool IsOpen(void) const override { return true; }
    bool OpenFile(const QString &, uint) override { return true; }
    long long Seek(long long pos, int whence, bool /*has_lock*/) override
    {
        m_seeks.push_back({pos, whence});
        m_pos = pos;
        return pos;
    }

    std::vector<std::pair<long long, int>> m_seeks;

  protected:
    int safe_read(void *, uint) override { return 0; }

  private:
    long long m_pos {0};
};

// Each GetFrame meets the next scripted key frame and appends it to the
// map; with the script used up it ends the input, or fails without
// ending it.
class ScriptedDecoder : public DecoderBase
{
  public:
    ScriptedDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo)
        : DecoderBase(parent, pginfo)
    {
    }

    int OpenFile(RingBuffer *rb, bool novideo, char *, int size) override
    {
        m_calls << QString("OpenFile(%1, %2)").arg(int(novideo)).arg(size);
        // What the player set before opening.
        m_calls << QString("snap %1 live %2 watching %3 transcoding %4")
                       .arg(m_seekSnap).arg(int(m_liveTV))
                       .arg(int(m_watchingRecording)).arg(int(m_transcoding));
        m_ringBuffer = rb;
        return m_openResult;
    }
    bool GetFrame(DecodeTypes type) override
    {
        m_calls << QString("GetFrame(%1)").arg(int(type));
        if (m_script.empty())
        {
            if (m_endWhenDry)
                SetEof(true);
            return false;
        }
        PositionMapEntry e = m_script.front();
        m_script.pop_front();
        {
            QMutexLocker locker(&m_positionMapLock);
            m_positionMap.push_back(e);
        }
        return true;
    }
    bool LastFrameIsKey(void) override { return true; }
    void WriteStoredData(RingBuffer *, bool, int32_t) override {}
    int32_t UpdateStoredFrameNum(int32_t) override { return 0; }
    QString GetDecoderName(void) override { return "scripted"; }
    ZorvCodecID GetVideoCodecID(void) const override { return kCodec_NONE; }

    void SeekReset(int64_t key, uint skip, bool flush, bool discard) override
    {
        m_calls << QString("SeekReset(%1, %2, %3, %4)")
                       .arg(key).arg(skip).arg(int(flush)).arg(int(discard));
        DecoderBase::SeekReset(key, skip, flush, discard);
    }
    void EmptyPositionMap(void) override
    {
        m_calls << "EmptyPositionMap";
        DecoderBase::EmptyPositionMap();
    }
    bool SyncPositionMap(void) override
    {
        m_calls << "SyncPositionMap";
        return DecoderBase::SyncPositionMap();
    }
    void SetEofState(EofState eof) override
    {
        m_calls << QString("SetEofState(%1)").arg(int(eof));
        DecoderBase::SetEofState(eof);
    }

    // The map as (index, frame, position) triples.
    std::vector<std::vector<int64_t>> Map(void) const
    {
        QMutexLocker locker(&m_positionMapLock);
        std::vector<std::vector<int64_t>> out;
        for (const PositionMapEntry &e : m_positionMap)
            out.push_back({e.index, GetEntryKey(e), e.pos});
        return out;
    }
    void SetMap(MarkTypes type, int dist,
                const std::vector<std::pair<int64_t, int64_t>> &entries)
    {
        QMutexLocker locker(&m_positionMapLock);
        m_positionMapType = type;
        m_keyframeDist = dist;
        m_positionMap.clear();
        for (const auto &e : entries)
            m_positionMap.push_back({e.first, e.first * dist, e.second});
    }
    int Count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &c : m_calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }

    using DecoderBase::m_currentAspect;
    using DecoderBase::m_currentHeight;
    using DecoderBase::m_currentWidth;
    using DecoderBase::m_dontSyncPositionMap;
    using DecoderBase::m_durToFrameMap;
    using DecoderBase::m_frameToDurMap;
    using DecoderBase::m_framesPlayed;
    using DecoderBase::m_framesRead;
    using DecoderBase::m_getRawFrames;
    using DecoderBase::m_indexOffset;
    using DecoderBase::m_justAfterChange;
    using DecoderBase::m_keyframeDist;
    using DecoderBase::m_languagePreference;
    using DecoderBase::m_lastPositionMapUpdate;
    using DecoderBase::m_fps;
    using DecoderBase::m_posmapStarted;
    using DecoderBase::m_positionMapType;
    using DecoderBase::m_ringBuffer;
    using DecoderBase::m_selectedTrack;
    using DecoderBase::m_totalDuration;
    using DecoderBase::m_tracks;
    using DecoderBase::m_wantedTrack;
    using DecoderBase::m_recordingHasPositionMap;

    QStringList                  m_calls;
    std::deque<PositionMapEntry> m_script;
    bool                         m_endWhenDry {true};
    int                          m_openResult {0};
};
// A scripted decoder of a recording whose stored maps live in memory, so
// that no test here reaches the database by accident.
class DecoderTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_pginfo.SetPositionMapDBReplacement(&m_pmap);
        m_dec = std::make_unique<ScriptedDecoder>(&m_player, m_pginfo);
    }

    PMapDBReplacement                m_pmap;
    ProgramInfo                      m_pginfo;
    RecordingPlayer                  m_player;
    std::unique_ptr<ScriptedDecoder> m_dec;
};
} // namespace dectest

#endif // ZORV_TEST_DECODERTESTHELPERS_H
