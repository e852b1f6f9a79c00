#include "decoderbase.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "DVD/dvdringbuffer.h"
#include "Bluray/bdringbuffer.h"
#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "locale/iso639.h"
#include "logging/zorvlogging.h"
#include "ringbuffer.h"
#include "zorvplayer.h"

#define LOC QString("Dec: ")

namespace
{
bool ValidType(uint type)
{
    return type < kTrackTypeCount;
}
} // namespace

// ---------------------------------------------------------------- records

DecoderStreamInfo::DecoderStreamInfo(int streamIndex, int language,
                                     int languageIndex, int streamId,
                                     int channels, bool easyReader,
                                     bool wideAspectRatio, bool forced,
                                     AudioTrackType audioType)
    : m_streamIndex(streamIndex), m_language(language),
      m_languageIndex(languageIndex), m_streamId(streamId),
      m_easyReader(easyReader), m_wideAspectRatio(wideAspectRatio),
      m_channels(channels), m_forced(forced), m_audioType(audioType)
{
}

DecoderStreamInfo::DecoderStreamInfo(int streamIndex, int language,
                                     int languageIndex, int streamId,
                                     int subStreamIndex, int channels,
                                     bool easyReader, bool wideAspectRatio,
                                     bool forced, AudioTrackType audioType)
    : m_streamIndex(streamIndex), m_subStreamIndex(subStreamIndex),
      m_language(language), m_languageIndex(languageIndex),
      m_streamId(streamId), m_easyReader(easyReader),
      m_wideAspectRatio(wideAspectRatio), m_channels(channels),
      m_forced(forced), m_audioType(audioType)
{
}

QString toString(TrackType type)
{
    switch (type)
    {
        case kTrackTypeAudio:
            return QCoreApplication::translate("(Track Types)", "Audio track");
        case kTrackTypeVideo:
            return QCoreApplication::translate("(Track Types)", "Video track");
        case kTrackTypeSubtitle:
            return QCoreApplication::translate("(Track Types)",
                                               "Subtitle track");
        case kTrackTypeCC608:
            return QCoreApplication::translate("(Track Types)", "CC",
                                               "EIA-608 closed captions");
        case kTrackTypeCC708:
            return QCoreApplication::translate("(Track Types)", "ATSC CC",
                                               "EIA-708 closed captions");
        case kTrackTypeTeletextCaptions:
            return QCoreApplication::translate("(Track Types)", "TT CC",
                                               "Teletext closed captions");
        case kTrackTypeTeletextMenu:
            return QCoreApplication::translate("(Track Types)", "TT Menu",
                                               "Teletext Menu");
        case kTrackTypeRawText:
            return QCoreApplication::translate("(Track Types)", "Text",
                                               "Text stream");
        case kTrackTypeTextSubtitle:
            return QCoreApplication::translate("(Track Types)", "TXT File",
                                               "Text File");
        default:
            return QCoreApplication::translate("(Track Types)", "Track");
    }
}

int toTrackType(const QString &str)
{
    static const struct
    {
        const char *prefix;
        TrackType   type;
    } kPrefixes[] = {
        {"AUDIO", kTrackTypeAudio},
        {"VIDEO", kTrackTypeVideo},
        {"SUBTITLE", kTrackTypeSubtitle},
        {"CC608", kTrackTypeCC608},
        {"CC708", kTrackTypeCC708},
        {"TTC", kTrackTypeTeletextCaptions},
        {"TTM", kTrackTypeTeletextMenu},
        {"TFL", kTrackTypeTextSubtitle},
        {"RAWTEXT", kTrackTypeRawText},
    };
    for (const auto &p : kPrefixes)
    {
        if (str.startsWith(QLatin1String(p.prefix)))
            return p.type;
    }
    return -1;
}

QString toString(AudioTrackType type)
{
    switch (type)
    {
        case kAudioTypeAudioDescription:
            return QCoreApplication::translate(
                "(Audio Track Types)", "Audio Description",
                "On-screen events described for the visually impaired");
        case kAudioTypeCleanEffects:
            return QCoreApplication::translate(
                "(Audio Track Types)", "Clean Effects",
                "No dialog, background audio only");
        case kAudioTypeHearingImpaired:
            return QCoreApplication::translate(
                "(Audio Track Types)", "Hearing Impaired",
                "Clear dialog for the hearing impaired");
        case kAudioTypeSpokenSubs:
            return QCoreApplication::translate(
                "(Audio Track Types)", "Spoken Subtitles",
                "Subtitles are read out for the visually impaired");
        case kAudioTypeCommentary:
            return QCoreApplication::translate(
                "(Audio Track Types)", "Commentary",
                "Director/Cast commentary track");
        case kAudioTypeNormal:
        default:
            return QCoreApplication::translate("(Audio Track Types)", "Normal",
                                               "Ordinary audio track");
    }
}

// -------------------------------------------------------- life and state

DecoderBase::DecoderBase(ZorvPlayer *parent, const ProgramInfo &pginfo)
    : m_parent(parent),
      m_playbackInfo(new ProgramInfo(pginfo)),
      m_audio(parent ? parent->GetAudio() : nullptr)
{
    m_currentTrack.fill(-1);
    m_languagePreference = iso639_get_language_key_list();

    // A decoder that never scans streams still offers its audio and the
    // two usual caption services, CC1 and CC3.
    m_tracks[kTrackTypeAudio].emplace_back(0, 0, 0, 0, 0);
    m_tracks[kTrackTypeCC608].emplace_back(0, 0, 0, 1, 0);
    m_tracks[kTrackTypeCC608].emplace_back(0, 0, 2, 3, 0);
}

DecoderBase::~DecoderBase()
{
    delete m_playbackInfo;
}

void DecoderBase::SetProgramInfo(const ProgramInfo &pginfo)
{
    delete m_playbackInfo;
    m_playbackInfo = new ProgramInfo(pginfo);
}

void DecoderBase::Reset(bool reset_video_data, bool seek_reset,
                        bool reset_file)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Reset: Video %1, Seek %2, File %3")
        .arg(int(reset_video_data)).arg(int(seek_reset)).arg(int(reset_file)));

    if (seek_reset)
        SeekReset(0, 0, true, true);

    if (reset_video_data)
    {
        EmptyPositionMap();
        m_framesPlayed = 0;
        m_framesRead = 0;
        m_totalDuration = AVRational{0, 1};
        m_dontSyncPositionMap = false;
    }

    if (reset_file)
    {
        m_waitingForChange = false;
        SetEofState(kEofStateNone);
    }
}

void DecoderBase::SetWatchingRecording(bool mode)
{
    bool wereWatchingRecording = m_watchingRecording;

    // When a recording being watched finishes, its stored map is complete
    // and read once more.
    m_posmapStarted = false;
    m_watchingRecording = mode;
    if (wereWatchingRecording && !m_watchingRecording)
        SyncPositionMap();
}

void DecoderBase::FileChanged(void)
{
    EmptyPositionMap();
    m_framesPlayed = 0;
    m_framesRead = 0;
    m_totalDuration = AVRational{0, 1};

    m_waitingForChange = false;
    m_justAfterChange = true;

    if (m_parent)
        m_parent->FileChangedCallback();
}

void DecoderBase::SeekReset(int64_t /*newkey*/, uint /*skipFrames*/,
                            bool /*doFlush*/, bool /*discardFrames*/)
{
    m_readAdjust = 0;
}

void DecoderBase::PublishFramesPlayed(void)
{
    if (m_parent)
        m_parent->SetFramesPlayed(uint64_t(m_framesPlayed));
}

void DecoderBase::SaveTotalDuration(void)
{
    if (!m_playbackInfo || av_q2d(m_totalDuration) == 0)
        return;
    m_playbackInfo->SaveTotalDuration(
        int64_t(1000000 * av_q2d(m_totalDuration)));
}

void DecoderBase::SaveTotalFrames(void)
{
    if (!m_playbackInfo || !m_framesRead)
        return;
    m_playbackInfo->SaveTotalFrames(m_framesRead);
}

// ------------------------------------------------- position and durations

bool DecoderBase::PosMapFromDb(void)
{
    if (!m_playbackInfo)
        return false;

    frm_offset_map_t posMap;
    frm_offset_map_t durMap;

    if (m_ringBuffer && m_ringBuffer->IsDVD())
    {
        m_keyframeDist = 15;
        double fps = m_ringBuffer->DVD()->GetFrameRate();
        if (fps > 24 && fps < 26)
            m_keyframeDist = 12;
        auto totframes =
            uint64_t(m_ringBuffer->DVD()->GetTotalTimeOfTitle() * fps);
        posMap[totframes] = uint64_t(m_ringBuffer->DVD()->GetTotalReadPosition());
    }
    else if (m_ringBuffer && m_ringBuffer->IsBD())
    {
        m_keyframeDist = 15;
        double fps = m_ringBuffer->BD()->GetFrameRate();
        if (fps > 24 && fps < 26)
            m_keyframeDist = 12;
        auto totframes =
            uint64_t(double(m_ringBuffer->BD()->GetTotalTimeOfTitle()) * fps);
        posMap[totframes] = m_ringBuffer->BD()->GetTotalReadPosition();
    }
    else if (m_positionMapType == MARK_UNSET || m_keyframeDist == -1)
    {
        // The first stored kind that has entries decides the map's kind.
        m_playbackInfo->QueryPositionMap(posMap, MARK_GOP_BYFRAME);
        if (!posMap.isEmpty())
        {
            m_positionMapType = MARK_GOP_BYFRAME;
            if (m_keyframeDist == -1)
                m_keyframeDist = 1;
        }
        else
        {
            m_playbackInfo->QueryPositionMap(posMap, MARK_GOP_START);
            if (!posMap.isEmpty())
            {
                m_positionMapType = MARK_GOP_START;
                if (m_keyframeDist == -1)
                {
                    m_keyframeDist = 15;
                    if (m_fps > 24 && m_fps < 26)
                        m_keyframeDist = 12;
                }
            }
            else
            {
                m_playbackInfo->QueryPositionMap(posMap, MARK_KEYFRAME);
                if (!posMap.isEmpty())
                    m_positionMapType = MARK_KEYFRAME;
            }
        }
    }
    else
    {
        m_playbackInfo->QueryPositionMap(posMap, m_positionMapType);
    }

    if (posMap.isEmpty())
        return false;

    m_playbackInfo->QueryPositionMap(durMap, MARK_DURATION_MS);

    QMutexLocker locker(&m_positionMapLock);
    m_positionMap.clear();
    m_positionMap.reserve(size_t(posMap.size()));
    for (auto it = posMap.cbegin(); it != posMap.cend(); ++it)
    {
        auto index = int64_t(it.key());
        m_positionMap.push_back({index, index * m_keyframeDist,
                                 int64_t(it.value())});
    }

    if (!m_positionMap.empty() && !(m_ringBuffer && m_ringBuffer->IsDisc()))
        m_indexOffset = m_positionMap.front().index;

    if (!m_positionMap.empty())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Position map filled from DB to: %1")
            .arg(m_positionMap.back().index));
    }

    uint64_t last = 0;
    for (auto it = durMap.cbegin(); it != durMap.cend(); ++it)
    {
        m_frameToDurMap[it.key()] = it.value();
        m_durToFrameMap[it.value()] = it.key();
        last = it.key();
    }

    if (!m_durToFrameMap.isEmpty())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Duration map filled from DB to: %1")
            .arg(last));
    }

    return true;
}

bool DecoderBase::PosMapFromEnc(void)
{
    if (!m_parent || m_keyframeDist < 1)
        return false;

    uint64_t start = 0;
    {
        QMutexLocker locker(&m_positionMapLock);
        if (!m_positionMap.empty())
            start = uint64_t(m_positionMap.back().index + 1);
    }

    // The recorder is asked over the network: not under the lock.
    frm_offset_map_t posMap;
    frm_offset_map_t durMap;
    if (!m_parent->PosMapFromEnc(start, posMap, durMap))
        return false;

    QMutexLocker locker(&m_positionMapLock);

    // Only what lies beyond the map: the decoder may have appended
    // entries of its own meanwhile.
    for (auto it = posMap.cbegin(); it != posMap.cend(); ++it)
    {
        auto index = int64_t(it.key());
        if (!m_positionMap.empty() && index <= m_positionMap.back().index)
            continue;
        m_positionMap.push_back({index, index * m_keyframeDist,
                                 int64_t(it.value())});
    }

    if (!m_positionMap.empty() && !(m_ringBuffer && m_ringBuffer->IsDisc()))
        m_indexOffset = m_positionMap.front().index;

    if (!m_positionMap.empty())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Position map filled from Encoder to: %1")
            .arg(m_positionMap.back().index));
    }

    for (auto it = durMap.cbegin(); it != durMap.cend(); ++it)
    {
        if (!m_frameToDurMap.isEmpty() && it.key() <= m_frameToDurMap.lastKey())
            continue;
        m_frameToDurMap[it.key()] = it.value();
        m_durToFrameMap[it.value()] = it.key();
    }

    if (!m_frameToDurMap.isEmpty())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Duration map filled from Encoder to: %1")
            .arg(m_frameToDurMap.lastKey()));
    }

    return true;
}

bool DecoderBase::SyncPositionMap(void)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Resyncing position map. posmapStarted = %1 livetv(%2) watchingRec(%3)")
            .arg(int(m_posmapStarted)).arg(int(m_liveTV))
            .arg(int(m_watchingRecording)));

    if (m_dontSyncPositionMap)
        return false;

    uint64_t oldSize = GetPositionMapSize();
    uint64_t newSize = oldSize;

    if (m_liveTV || m_watchingRecording)
    {
        if (!m_posmapStarted)
        {
            PosMapFromDb();
            newSize = GetPositionMapSize();
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("SyncPositionMap watchingrecording, from DB: %1 entries")
                    .arg(newSize));
        }
        if (!PosMapFromEnc())
        {
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                "SyncPositionMap watchingrecording no entries from encoder, try DB");
            PosMapFromDb();
        }
        newSize = GetPositionMapSize();
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("SyncPositionMap watchingrecording total: %1 entries")
                .arg(newSize));
    }
    else if (!m_posmapStarted)
    {
        PosMapFromDb();
        newSize = GetPositionMapSize();
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("SyncPositionMap prerecorded, from DB: %1 entries")
                .arg(newSize));
    }

    bool grown = newSize > oldSize;

    if (grown && m_keyframeDist > 0)
    {
        int64_t totframes = 0;
        int length = 0;
        int64_t lastIndex = 0;
        {
            QMutexLocker locker(&m_positionMapLock);
            if (!m_positionMap.empty())
                lastIndex = m_positionMap.back().index;
        }

        if (m_ringBuffer && m_ringBuffer->IsDVD())
        {
            length = m_ringBuffer->DVD()->GetTotalTimeOfTitle();
            totframes = lastIndex;
        }
        else if (m_ringBuffer && m_ringBuffer->IsBD())
        {
            length = int(uint32_t(m_ringBuffer->BD()->GetTotalTimeOfTitle()));
            totframes = lastIndex;
        }
        else
        {
            totframes = lastIndex * m_keyframeDist;
            if (m_fps != 0.0)
                length = int(double(totframes) / m_fps);
        }

        if (m_parent)
        {
            m_parent->SetFileLength(length, int(totframes));
            m_parent->SetKeyframeDistance(m_keyframeDist);
        }
        m_posmapStarted = true;

        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("SyncPositionMap, new totframes: %1, new length: %2, posMap size: %3")
                .arg(totframes).arg(length).arg(newSize));
    }

    if (newSize != 0)
        m_recordingHasPositionMap = true;

    {
        QMutexLocker locker(&m_positionMapLock);
        m_lastPositionMapUpdate = ZorvDate::current();
    }
    return grown;
}

void DecoderBase::EmptyPositionMap(void)
{
    QMutexLocker locker(&m_positionMapLock);
    m_posmapStarted = false;
    m_positionMap.clear();
}

uint64_t DecoderBase::GetPositionMapSize(void) const
{
    QMutexLocker locker(&m_positionMapLock);
    return m_positionMap.size();
}

int64_t DecoderBase::GetEntryKey(const PositionMapEntry &entry) const
{
    QMutexLocker locker(&m_positionMapLock);
    if (m_hasKeyFrameAdjustTable)
        return entry.adjFrame;
    // A disc's single entry is indexed by frame.
    int64_t step = (m_ringBuffer && m_ringBuffer->IsDisc()) ? 1 : m_keyframeDist;
    return (entry.index - m_indexOffset) * step;
}

int64_t DecoderBase::GetLastMappedFrame(void) const
{
    QMutexLocker locker(&m_positionMapLock);
    if (m_positionMap.empty())
        return 0;
    return GetEntryKey(m_positionMap.back());
}

bool DecoderBase::FindPosition(int64_t desired_value, bool search_adjusted,
                               int &lower_bound, int &upper_bound)
{
    QMutexLocker locker(&m_positionMapLock);

    auto size = int64_t(m_positionMap.size());
    int64_t lower = -1;
    int64_t upper = size;

    if (!search_adjusted && m_keyframeDist > 0)
        desired_value /= m_keyframeDist;

    auto value = [&](int64_t i) {
        return search_adjusted ? m_positionMap[size_t(i)].adjFrame
                               : m_positionMap[size_t(i)].index - m_indexOffset;
    };

    bool exact = false;
    while (upper - 1 > lower)
    {
        int64_t mid = (lower + upper) / 2;
        int64_t v = value(mid);
        if (v == desired_value)
        {
            lower = upper = mid;
            exact = true;
            break;
        }
        if (v < desired_value)
            lower = mid;
        else
            upper = mid;
    }

    if (!exact)
    {
        while (lower >= 0 && value(lower) > desired_value)
            lower--;
        while (upper < size && value(upper) < desired_value)
            upper++;
        lower = std::max<int64_t>(lower, 0);
        upper = std::min<int64_t>(upper, size - 1);
    }

    lower_bound = int(lower);
    upper_bound = int(upper);

    if (VERBOSE_LEVEL_CHECK(VB_PLAYBACK, LOG_INFO))
    {
        auto describe = [&](int64_t i) {
            if (size == 0)
                return QString("-1:-1(-1)");
            const PositionMapEntry &e = m_positionMap[size_t(i)];
            return QString("%1:%2(%3)").arg(i).arg(GetEntryKey(e)).arg(e.pos);
        };
        QString msg = QString("FindPosition(%1, search%2 adjusted)")
                          .arg(desired_value)
                          .arg(search_adjusted ? "" : " not");
        if (exact)
            msg += QString(" --> [%1]").arg(describe(lower));
        else
            msg += QString(" --> \n\t\t\t[%1,%2]")
                       .arg(describe(lower), describe(upper));
        LOG(VB_PLAYBACK, LOG_INFO, LOC + msg);
    }

    return exact;
}

int64_t DecoderBase::ConditionallyUpdatePosMap(int64_t desiredFrame)
{
    int64_t last = GetLastMappedFrame();
    if (desiredFrame < 0 || desiredFrame < last)
        return last;

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("ConditionallyUpdatePosMap: Not enough info in positionMap,"
                "\n\t\t\twe need frame %1 but highest we have is %2.")
            .arg(desiredFrame).arg(last));

    SyncPositionMap();
    last = GetLastMappedFrame();

    if (desiredFrame > last)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("ConditionallyUpdatePosMap: Still not enough info in positionMap after sync, "
                    "\n\t\t\twe need frame %1 but highest we have is %2. "
                    "Will attempt to seek frame-by-frame")
                .arg(desiredFrame).arg(last));
    }
    return last;
}

uint64_t DecoderBase::SavePositionMapDelta(int64_t first, int64_t last)
{
    QMutexLocker locker(&m_positionMapLock);
    if (!m_playbackInfo || m_positionMapType == MARK_UNSET)
        return 0;

    frm_offset_map_t posMap;
    frm_offset_map_t durMap;
    uint64_t saved = 0;
    for (const PositionMapEntry &e : m_positionMap)
    {
        if (e.index < first)
            continue;
        if (e.index > last)
            break;
        posMap[uint64_t(e.index)] = uint64_t(e.pos);
        saved++;
    }
    for (auto it = m_frameToDurMap.cbegin(); it != m_frameToDurMap.cend(); ++it)
    {
        if (int64_t(it.key()) < first)
            continue;
        if (int64_t(it.key()) > last)
            break;
        durMap[it.key()] = it.value();
    }
    MarkTypes type = m_positionMapType;
    locker.unlock();

    m_playbackInfo->SavePositionMapDelta(posMap, type);
    m_playbackInfo->SavePositionMapDelta(durMap, MARK_DURATION_MS);
    return saved;
}

uint64_t DecoderBase::TranslatePosition(const frm_offset_map_t &map,
                                        uint64_t key, float fallback_ratio)
{
    // One search serves both neighbours: the entry at or after the key,
    // and the one before it.
    auto after = map.lowerBound(key);
    if (after != map.cend() && after.key() == key)
        return after.value();

    uint64_t key1 = 0;
    uint64_t value1 = 0;
    if (after == map.cbegin())
    {
        LOG(VB_PLAYBACK, LOG_DEBUG, LOC +
            QString("TranslatePosition(key=%1): extrapolating to (0,0)")
                .arg(key));
    }
    else
    {
        auto before = std::prev(after);
        key1 = before.key();
        value1 = before.value();
    }

    if (after == map.cend())
    {
        float res = float(value1) + float(key - key1) * fallback_ratio + 0.5F;
        // A rate of 0 or below gives no sensible position: none.
        uint64_t result = 0;
        if (std::isfinite(res) && res > 0)
            result = res >= 1.8e19F ? UINT64_MAX : uint64_t(res);
        LOG(VB_PLAYBACK, LOG_DEBUG, LOC +
            QString("TranslatePosition(key=%1, ratio=%2): extrapolating to (%3,%4)")
                .arg(key).arg(double(fallback_ratio)).arg(key).arg(result));
        return result;
    }

    uint64_t key2 = after.key();
    uint64_t value2 = after.value();
    double res = double(value1) +
                 double(key - key1) * (double(value2) - double(value1)) /
                     double(key2 - key1) + 0.5;
    return res > 0 ? uint64_t(res) : 0;
}

uint64_t DecoderBase::TranslatePositionAbsToRel(const MarkMap &deleteMap,
                                                uint64_t absPosition,
                                                const frm_offset_map_t &map,
                                                float fallback_ratio)
{
    uint64_t subtraction = 0;
    uint64_t startOfCutRegion = 0;
    bool withinCut = false;
    bool first = true;
    for (auto i = deleteMap.cbegin(); i != deleteMap.cend(); ++i)
    {
        if (first)
            withinCut = (i.value() == MARK_CUT_END);
        first = false;
        if (i.key() > absPosition)
            break;
        uint64_t mappedKey = TranslatePosition(map, i.key(), fallback_ratio);
        if (i.value() == MARK_CUT_START && !withinCut)
        {
            withinCut = true;
            startOfCutRegion = mappedKey;
        }
        else if (i.value() == MARK_CUT_END && withinCut)
        {
            withinCut = false;
            subtraction += (mappedKey - startOfCutRegion);
        }
    }
    uint64_t mappedPos = TranslatePosition(map, absPosition, fallback_ratio);
    if (withinCut)
        subtraction += (mappedPos - startOfCutRegion);
    return mappedPos - subtraction;
}

uint64_t DecoderBase::TranslatePositionRelToAbs(const MarkMap &deleteMap,
                                                uint64_t relPosition,
                                                const frm_offset_map_t &map,
                                                float fallback_ratio)
{
    uint64_t addition = 0;
    uint64_t startOfCutRegion = 0;
    bool withinCut = false;
    bool first = true;
    for (auto i = deleteMap.cbegin(); i != deleteMap.cend(); ++i)
    {
        if (first)
            withinCut = (i.value() == MARK_CUT_END);
        first = false;
        uint64_t mappedKey = TranslatePosition(map, i.key(), fallback_ratio);
        if (i.value() == MARK_CUT_START && !withinCut)
        {
            if (mappedKey >= relPosition + addition)
                break;
            withinCut = true;
            startOfCutRegion = mappedKey;
        }
        else if (i.value() == MARK_CUT_END && withinCut)
        {
            withinCut = false;
            addition += (mappedKey - startOfCutRegion);
        }
    }
    return relPosition + addition;
}

uint64_t DecoderBase::TranslatePositionFrameToMs(uint64_t position,
                                                 float fallback_framerate,
                                                 const MarkMap &cutlist)
{
    QMutexLocker locker(&m_positionMapLock);
    // A map that ends before the frame may have grown since: resync, but
    // not more often than every three seconds.
    if (!m_frameToDurMap.isEmpty() && m_frameToDurMap.lastKey() < position &&
        (!m_lastPositionMapUpdate.isValid() ||
         m_lastPositionMapUpdate.msecsTo(ZorvDate::current()) > 3000))
    {
        SyncPositionMap();
    }
    return TranslatePositionAbsToRel(cutlist, position, m_frameToDurMap,
                                     1000 / fallback_framerate);
}

uint64_t DecoderBase::TranslatePositionMsToFrame(uint64_t dur_ms,
                                                 float fallback_framerate,
                                                 const MarkMap &cutlist)
{
    QMutexLocker locker(&m_positionMapLock);
    uint64_t absMs = TranslatePositionRelToAbs(cutlist, dur_ms, m_frameToDurMap,
                                               1000 / fallback_framerate);
    return TranslatePosition(m_durToFrameMap, absMs, fallback_framerate / 1000);
}

// ------------------------------------------------------------------ seeks

int DecoderBase::NormalFrames(int64_t desiredFrame) const
{
    int64_t normal = 0;
    if (uint64_t(desiredFrame - m_framesPlayed + 1) > m_seekSnap)
        normal = desiredFrame - m_framesPlayed;
    return std::max(0, int(normal));
}

bool DecoderBase::DoRewind(int64_t desiredFrame, bool discardFrames)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("DoRewind(%1 (%2), %3 discard frames)")
        .arg(desiredFrame).arg(m_framesPlayed)
        .arg(discardFrames ? "do" : "don't"));

    if (!DoRewindSeek(desiredFrame))
        return false;

    m_framesPlayed = m_lastKey;
    m_framesRead = m_lastKey;

    int normalframes = NormalFrames(desiredFrame);
    SeekReset(m_lastKey, uint(normalframes), true, discardFrames);

    if (discardFrames || (m_ringBuffer && m_ringBuffer->IsDisc()))
    {
        if (m_parent)
            m_parent->SetFramesPlayed(uint64_t(m_framesPlayed + 1));
    }
    return true;
}

bool DecoderBase::DoRewindSeek(int64_t desiredFrame)
{
    ConditionallyUpdatePosMap(desiredFrame);

    if (!GetPositionMapSize())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "PosMap is empty, can't seek");
        return false;
    }
    if (!m_ringBuffer)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "No ringBuffer yet, can't seek");
        return false;
    }

    int preIdx = 0;
    int postIdx = 0;
    FindPosition(desiredFrame, m_hasKeyFrameAdjustTable, preIdx, postIdx);

    PositionMapEntry chosen {};
    {
        QMutexLocker locker(&m_positionMapLock);
        auto size = int(m_positionMap.size());
        // The map may have been emptied since the search.
        if (preIdx < 0 || postIdx < 0 || preIdx >= size || postIdx >= size)
            return false;

        PositionMapEntry pre = m_positionMap[size_t(preIdx)];
        PositionMapEntry post = m_positionMap[size_t(postIdx)];
        int posIdx = preIdx;
        chosen = pre;

        int64_t preKey = GetEntryKey(pre);
        int64_t postKey = GetEntryKey(post);
        if (uint64_t(postKey - desiredFrame) <= m_seekSnap &&
            postKey < m_framesPlayed - 1 &&
            postKey - desiredFrame <= desiredFrame - preKey)
        {
            posIdx = postIdx;
            chosen = post;
        }

        m_lastKey = GetEntryKey(chosen);
        while (chosen.pos < 0)
        {
            if (++posIdx >= size)
                return false;
            chosen = m_positionMap[size_t(posIdx)];
            m_lastKey = GetEntryKey(chosen);
        }
    }

    m_ringBuffer->Seek(chosen.pos, SEEK_SET);
    return true;
}

bool DecoderBase::DoFastForward(int64_t desiredFrame, bool discardFrames)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("DoFastForward(%1 (%2), %3 discard frames)")
        .arg(desiredFrame).arg(m_framesPlayed)
        .arg(discardFrames ? "do" : "don't"));

    if (!m_ringBuffer)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "No ringBuffer yet, can't fast forward");
        return false;
    }

    // No seek close to the end of a DVD title.
    if (m_ringBuffer->IsDVD() && !m_ringBuffer->IsInDiscMenuOrStillFrame() &&
        m_ringBuffer->DVD()->TitleTimeLeft() <= 4)
    {
        return false;
    }

    if (desiredFrame + 1 < m_framesPlayed)
        return DoRewind(desiredFrame, discardFrames);
    desiredFrame = std::max(desiredFrame, m_framesPlayed);

    // Raw audio is not copied while seeking.
    bool oldRawState = m_getRawFrames;
    m_getRawFrames = false;

    ConditionallyUpdatePosMap(desiredFrame);
    int64_t last = GetLastMappedFrame();
    bool needflush = false;

    if (desiredFrame > last)
    {
        LOG(VB_GENERAL, LOG_NOTICE, LOC +
            QString("DoFastForward(): desiredFrame(%1) > last_frame(%2)")
                .arg(desiredFrame).arg(last));

        if (desiredFrame - last > 32)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "DoFastForward(): Desired frame is way past the end of the "
                "keyframe map!\n\t\t\tSeeking to last keyframe instead.");
            desiredFrame = last;
        }

        needflush = true;
        DoFastForwardSeek(last, needflush);

        // Decode forward until the map covers the wanted frame. A decoder
        // that fails without reaching the end would otherwise loop here
        // for ever.
        bool failed = false;
        m_seekFrameByFrame = true;
        while (desiredFrame > last && m_atEof == kEofStateNone)
        {
            if (!GetFrame(kDecodeNothing))
            {
                failed = true;
                break;
            }
            SyncPositionMap();
            last = GetLastMappedFrame();
        }
        m_seekFrameByFrame = false;

        if (m_atEof != kEofStateNone || failed)
        {
            if (failed && m_atEof == kEofStateNone)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "DoFastForward(): decoding failed before the wanted frame");
            }
            m_getRawFrames = oldRawState;
            return false;
        }
    }

    {
        QMutexLocker locker(&m_positionMapLock);
        if (m_positionMap.empty())
        {
            m_getRawFrames = oldRawState;
            return false;
        }
    }

    DoFastForwardSeek(desiredFrame, needflush);

    int normalframes = NormalFrames(desiredFrame);
    SeekReset(m_lastKey, uint(normalframes), needflush, discardFrames);

    if ((discardFrames || m_transcoding) && m_parent)
        m_parent->SetFramesPlayed(uint64_t(m_framesPlayed + 1));

    m_getRawFrames = oldRawState;
    return true;
}

void DecoderBase::DoFastForwardSeek(int64_t desiredFrame, bool &needflush)
{
    if (!m_ringBuffer)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "No ringBuffer yet, can't fast forward seek");
        return;
    }
    if (!GetPositionMapSize())
        return;

    int preIdx = 0;
    int postIdx = 0;
    FindPosition(desiredFrame, m_hasKeyFrameAdjustTable, preIdx, postIdx);

    PositionMapEntry chosen {};
    {
        QMutexLocker locker(&m_positionMapLock);
        auto size = int(m_positionMap.size());
        if (preIdx < 0 || postIdx < 0 || preIdx >= size || postIdx >= size)
            return;

        PositionMapEntry pre = m_positionMap[size_t(preIdx)];
        PositionMapEntry post = m_positionMap[size_t(postIdx)];
        chosen = pre;

        int64_t preKey = GetEntryKey(pre);
        int64_t postKey = GetEntryKey(post);
        // The key frame after the wanted one, when it is within the snap
        // and the one before would not move forward or is further away.
        if (uint64_t(postKey - desiredFrame) <= m_seekSnap &&
            (preKey <= m_framesPlayed - 1 ||
             postKey - desiredFrame < desiredFrame - preKey))
        {
            chosen = post;
        }
        m_lastKey = GetEntryKey(chosen);
    }

    // Behind the current position: decoding simply goes on from here.
    if (m_lastKey > m_framesPlayed)
    {
        m_ringBuffer->Seek(chosen.pos, SEEK_SET);
        needflush = true;
        m_framesPlayed = m_lastKey;
        m_framesRead = m_lastKey;
    }
}

// ----------------------------------------------------------------- tracks

int DecoderBase::GetTrack(uint type) const
{
    return ValidType(type) ? m_currentTrack[type] : -1;
}

int DecoderBase::GetTrackCount(uint type)
{
    return ValidType(type) ? int(m_tracks[type].size()) : 0;
}

int DecoderBase::GetTrackLanguageKey(uint type, uint trackNo)
{
    if (!ValidType(type) || trackNo >= m_tracks[type].size())
        return 0;
    return m_tracks[type][trackNo].m_languageIndex;
}

QStringList DecoderBase::GetTracks(uint type)
{
    QMutexLocker locker(avcodeclock);
    QStringList list;
    if (!ValidType(type))
        return list;
    for (size_t i = 0; i < m_tracks[type].size(); ++i)
        list << DescribeTrack(type, uint(i));
    return list;
}

QString DecoderBase::DescribeTrack(uint type, uint trackNo)
{
    QMutexLocker locker(avcodeclock);
    if (!ValidType(type) || trackNo >= m_tracks[type].size())
        return QString();

    QString msg = toString(TrackType(type));
    const DecoderStreamInfo &track = m_tracks[type][trackNo];
    // Captions are known by their channel, CC1 to CC4.
    int number = type == kTrackTypeCC608 ? track.m_streamId : int(trackNo) + 1;
    if (track.m_language != 0)
        msg += QString(" %1: %2").arg(number).arg(iso639_key_toName(track.m_language));
    else
        msg += QString(" %1").arg(number);
    return msg;
}

DecoderStreamInfo DecoderBase::GetTrackInfo(uint type, uint trackNo)
{
    QMutexLocker locker(avcodeclock);
    if (!ValidType(type) || trackNo >= m_tracks[type].size())
        return DecoderStreamInfo();
    return m_tracks[type][trackNo];
}

int DecoderBase::SetTrack(uint type, int trackNo)
{
    if (!ValidType(type) || trackNo >= int(m_tracks[type].size()))
        return 0;

    QMutexLocker locker(avcodeclock);
    m_currentTrack[type] = std::max(-1, trackNo);
    if (m_currentTrack[type] < 0)
    {
        m_selectedTrack[type].m_streamIndex = -1;
    }
    else
    {
        m_wantedTrack[type] = m_tracks[type][size_t(m_currentTrack[type])];
        m_selectedTrack[type] = m_wantedTrack[type];
    }
    return m_currentTrack[type];
}

int DecoderBase::ChangeTrack(uint type, int dir)
{
    return dir > 0 ? NextTrack(type) : PrevTrack(type);
}

int DecoderBase::NextTrack(uint type)
{
    int n = GetTrackCount(type);
    int next = n ? (std::max(-1, GetTrack(type)) + 1) % n : -1;
    return SetTrack(type, next);
}

int DecoderBase::PrevTrack(uint type)
{
    int n = GetTrackCount(type);
    int next = n ? (std::max(0, GetTrack(type)) + n - 1) % n : -1;
    return SetTrack(type, next);
}

bool DecoderBase::AddTrack(uint type, const DecoderStreamInfo &info)
{
    if (!ValidType(type))
        return false;

    QMutexLocker locker(avcodeclock);
    for (const DecoderStreamInfo &t : m_tracks[type])
    {
        if (t.m_streamId == info.m_streamId)
            return false;
    }
    m_tracks[type].push_back(info);
    if (m_parent)
        m_parent->TracksChanged(type);
    return true;
}

int DecoderBase::AutoSelectTrack(uint type)
{
    if (!ValidType(type))
        return -1;

    DecoderStreamList &tracks = m_tracks[type];
    auto n = int(tracks.size());
    int &current = m_currentTrack[type];

    // A valid selection stands.
    if (current >= 0 && current < n)
        return current;

    if (n == 0)
    {
        current = -1;
        m_selectedTrack[type].m_streamIndex = -1;
        return -1;
    }

    int sel = (n == 1) ? 0 : -1;
    const DecoderStreamInfo &wanted = m_wantedTrack[type];

    // The language (and language index) of the track wanted before.
    if (n > 1 && wanted.m_language >= -1)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "Trying to reselect track");
        for (int i = 0; i < n; ++i)
        {
            if (tracks[size_t(i)].m_language != wanted.m_language)
                continue;
            sel = i;
            if (tracks[size_t(i)].m_languageIndex == wanted.m_languageIndex)
                break;
        }
    }

    if (sel < 0)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "Trying to select track (w/lang & forced)");
        const int kForcedWeight = 1 << 20;
        const int kLanguageWeight = 1 << 10;
        bool forcedFavored = m_parent && m_parent->ForcedSubtitlesFavored();
        auto prefs = int(m_languagePreference.size());
        int bestScore = -1;
        for (int j = 0; j < n; ++j)
        {
            const DecoderStreamInfo &t = tracks[size_t(j)];
            bool forced = type == kTrackTypeSubtitle && t.m_forced && forcedFavored;
            int langScore = 0;
            for (int k = 0; k < prefs; ++k)
            {
                if (t.m_language == m_languagePreference[size_t(k)])
                {
                    langScore = prefs - k;
                    break;
                }
            }
            // The position term makes every score unique: the earlier
            // track wins a tie of the other terms.
            int score = (n - j) + kForcedWeight * int(forced) +
                        kLanguageWeight * langScore;
            if (score > bestScore)
            {
                bestScore = score;
                sel = j;
            }
        }
    }

    int oldTrack = current;
    current = sel;
    DecoderStreamInfo chosen = tracks[size_t(sel)];
    m_selectedTrack[type] = chosen;
    if (m_wantedTrack[type].m_streamIndex < 0)
        m_wantedTrack[type] = chosen;

    int lang = chosen.m_language;
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Selected track #%1 (type %2) in the %3 language(%4)")
            .arg(sel + 1).arg(type).arg(iso639_key_toName(lang)).arg(lang));

    if (m_parent && oldTrack != current)
        m_parent->TracksChanged(type);
    return sel;
}

void DecoderBase::AutoSelectTracks(void)
{
    for (uint i = 0; i < kTrackTypeCount; ++i)
        AutoSelectTrack(i);
}
