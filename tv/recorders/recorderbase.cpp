#include "recorders/recorderbase.h"

#include <limits>

#include "core/zorvcorecontext.h"
#include "hooks/zorvclock.h"
#include "logging/zorvlogging.h"
#include "recorders/importrecorder.h"
#include "recorders/iptvchannel.h"
#include "recorders/iptvrecorder.h"
#include "recordinginfo.h"
#include "recordingprofile.h"
#include "ringbuffer.h"
#include "threads/zorvtimer.h"
#include "tvrec.h"

#define LOC BaseLOC()

namespace
{
QString Hex(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}
} // namespace

RecorderBase::RecorderBase(TVRec *rec) : m_tvrec(rec)
{
    RecorderBase::ClearStatistics();
    QMutexLocker locker(avcodeclock);
    m_savePositionMap =
        gCoreContext->GetNumSetting("SavePositionMapToDB", 1) != 0;
}

RecorderBase::~RecorderBase()
{
    if (m_weMadeBuffer && m_ringBuffer)
    {
        delete m_ringBuffer;
        m_ringBuffer = nullptr;
    }
    SetRecording(nullptr);
    delete m_nextRingBuffer;
    m_nextRingBuffer = nullptr;
    delete m_nextRecording;
    m_nextRecording = nullptr;
}

namespace
{
RecorderBase::RecorderMaker s_recorderMaker;
} // namespace

void RecorderBase::SetRecorderMakerForTesting(const RecorderMaker &maker)
{
    s_recorderMaker = maker;
}

RecorderBase *RecorderBase::CreateRecorder(TVRec *tvrec, ChannelBase *channel,
                                           RecordingProfile &profile,
                                           const GeneralDBOptions &genOpt,
                                           const DVBDBOptions & /*dvbOpt*/)
{
    if (!channel)
        return nullptr;

    RecorderBase *recorder = s_recorderMaker
        ? s_recorderMaker(tvrec, channel, genOpt) : nullptr;
    if (recorder)
    {
        // Made by the test seam.
    }
    else if (genOpt.cardType == "FREEBOX")
    {
        recorder = new IPTVRecorder(tvrec, dynamic_cast<IPTVChannel *>(channel));
        recorder->SetOption("mrl", genOpt.videoDevice);
    }
    else if (genOpt.cardType == "IMPORT" || genOpt.cardType == "DEMO")
    {
        recorder = new ImportRecorder(tvrec);
    }

    if (!recorder)
    {
        LOG(VB_GENERAL, LOG_ERR, "RecorderBase::CreateRecorder() Error, " +
            QString("Need %1 recorder, but compiled without %2 support!")
            .arg(genOpt.cardType, genOpt.cardType));
        return nullptr;
    }

    recorder->ApplyProfileOptions(&profile, genOpt.videoDevice,
                                  genOpt.audioDevice, genOpt.vbiDevice);
    if (genOpt.audioSampleRate)
        recorder->SetOption("samplerate", genOpt.audioSampleRate);

    return recorder;
}

int64_t RecorderBase::ElapsedMsClock(void)
{
    return ZorvClock::ElapsedMs();
}

QString RecorderBase::BaseLOC(void) const
{
    return QString("RecBase[%1](%2): ")
        .arg(m_tvrec ? QString::number(m_tvrec->GetCaptureCardNum())
                     : QString("NULL"),
             m_videodevice);
}

void RecorderBase::SetRingBuffer(RingBuffer *rbuf)
{
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
    {
        QString msg = QString("SetRingBuffer(0x%1)").arg(Hex(rbuf));
        if (rbuf)
            msg += " '" + rbuf->GetFilename() + "'";
        LOG(VB_RECORD, LOG_INFO, LOC + msg);
    }
    m_ringBuffer = rbuf;
    m_weMadeBuffer = false;
}

void RecorderBase::SetRecording(const RecordingInfo *pginfo)
{
    if (pginfo)
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString("SetRecording(0x%1) title(%2)")
                                           .arg(Hex(pginfo), pginfo->GetTitle()));
    }
    else
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "SetRecording(0x0)");
    }

    RecordingInfo *oldrec = m_curRecording;
    m_curRecording = pginfo ? new RecordingInfo(*pginfo) : nullptr;
    delete oldrec;
}

void RecorderBase::SetNextRecording(const RecordingInfo *ri, RingBuffer *rb)
{
    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetNextRecording(0x%1, 0x%2)")
                                       .arg(Hex(ri), Hex(rb)));

    // The old file must be complete in the database before the switch.
    SavePositionMap(true);

    if (m_ringBuffer)
    {
        m_ringBuffer->WriterFlush();
        if (m_curRecording)
            m_curRecording->SaveFilesize(m_ringBuffer->GetRealFileSize());
    }

    QMutexLocker locker(&m_nextRingBufferLock);
    delete m_nextRecording;
    m_nextRecording = ri ? new RecordingInfo(*ri) : nullptr;
    delete m_nextRingBuffer;
    m_nextRingBuffer = rb;
}

void RecorderBase::SetOption(const QString &name, const QString &value)
{
    if (name == "videocodec")
    {
        m_videocodec = value;
    }
    else if (name == "videodevice")
    {
        m_videodevice = value;
    }
    else if (name == "tvformat")
    {
        m_ntsc = false;
        const QString format = value.toLower();
        if (format == "ntsc" || format == "ntsc-jp")
        {
            m_ntsc = true;
            SetFrameRate(29.97);
        }
        else if (format == "pal-m")
        {
            SetFrameRate(29.97);
        }
        else if (format == "atsc")
        {
            m_ntsc = true;
            SetFrameRate(29.97);
        }
        else
        {
            SetFrameRate(25.00);
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_WARNING,
            LOC + QString("SetOption(%1,%2): Option not recognized")
                      .arg(name, value));
    }
}

void RecorderBase::SetOption(const QString &name, int value)
{
    LOG(VB_GENERAL, LOG_ERR, LOC + QString("SetOption(): Unknown int option: "
                                           "%1: %2").arg(name).arg(value));
}

void RecorderBase::SetIntOption(RecordingProfile *profile, const QString &name)
{
    const std::optional<QString> value =
        profile ? profile->byName(name) : std::nullopt;
    if (value)
    {
        SetOption(name, value->toInt());
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("SetIntOption(...%1): Option "
                                               "not in profile.").arg(name));
    }
}

void RecorderBase::SetStrOption(RecordingProfile *profile, const QString &name)
{
    const std::optional<QString> value =
        profile ? profile->byName(name) : std::nullopt;
    if (value)
    {
        SetOption(name, *value);
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("SetStrOption(...%1): Option "
                                               "not in profile.").arg(name));
    }
}

void RecorderBase::SetFrameRate(double rate)
{
    m_videoFrameRate = rate;
    m_ntscFrameRate = (29.96 <= rate && rate <= 29.98);
    m_frameRate = FrameRate(static_cast<uint32_t>(rate * 100 + 0.5), 100);
}

double RecorderBase::GetFrameRate(void) const
{
    return m_frameRate.toDouble();
}

void RecorderBase::StopRecording(void)
{
    QMutexLocker locker(&m_pauseLock);
    m_requestRecording = false;
    m_unpauseWait.wakeAll();
    while (m_recording)
    {
        m_recordingWait.wait(&m_pauseLock, 100);
        if (m_requestRecording)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Programmer Error: Recorder started "
                                           "while we were in StopRecording");
            m_requestRecording = false;
        }
    }
}

bool RecorderBase::IsRecording(void)
{
    QMutexLocker locker(&m_pauseLock);
    return m_recording;
}

bool RecorderBase::IsRecordingRequested(void)
{
    QMutexLocker locker(&m_pauseLock);
    return m_requestRecording;
}

void RecorderBase::Pause(bool /*clear*/)
{
    QMutexLocker locker(&m_pauseLock);
    m_requestPause = true;
}

void RecorderBase::Unpause(void)
{
    QMutexLocker locker(&m_pauseLock);
    m_requestPause = false;
    m_unpauseWait.wakeAll();
}

bool RecorderBase::IsPaused(bool holding_lock) const
{
    if (holding_lock)
        return m_paused;
    QMutexLocker locker(&m_pauseLock);
    return m_paused;
}

bool RecorderBase::WaitForPause(int timeout)
{
    MsTimer t;
    t.start();

    QMutexLocker locker(&m_pauseLock);
    while (!IsPaused(true) && m_requestPause)
    {
        const int64_t wait = timeout - t.elapsed();
        if (wait <= 0)
            return false;
        m_pauseWait.wait(&m_pauseLock, static_cast<unsigned long>(wait));
    }
    return true;
}

bool RecorderBase::PauseAndWait(int timeout)
{
    QMutexLocker locker(&m_pauseLock);
    if (m_requestPause)
    {
        if (!IsPaused(true))
        {
            m_paused = true;
            m_pauseWait.wakeAll();
            if (m_tvrec)
                m_tvrec->RecorderPaused();
        }
        m_unpauseWait.wait(&m_pauseLock, static_cast<unsigned long>(timeout));
    }

    if (!m_requestPause && IsPaused(true))
    {
        m_paused = false;
        m_unpauseWait.wakeAll();
    }

    return IsPaused(true);
}

void RecorderBase::CheckForRingBufferSwitch(void)
{
    RecordingQuality *recq = nullptr;

    {
        QMutexLocker locker(&m_nextRingBufferLock);
        if (m_nextRingBuffer)
        {
            FinishRecording();
            recq = GetRecordingQuality(nullptr);
            ResetForNewFile();

            m_videoAspect = m_videoWidth = m_videoHeight = 0;
            m_frameRate = FrameRate(0, 1);

            SetRingBuffer(m_nextRingBuffer);
            SetRecording(m_nextRecording);
            delete m_nextRecording;
            m_nextRecording = nullptr;
            m_nextRingBuffer = nullptr;

            StartNewFile();
        }
    }

    if (!recq)
        return;

    if (m_tvrec)
        m_tvrec->RingBufferChanged(m_ringBuffer, m_curRecording, recq);
    else
        delete recq;
}

RecordingQuality *RecorderBase::GetRecordingQuality(const RecordingInfo *r) const
{
    QMutexLocker locker(&m_statisticsLock);
    if (r && m_curRecording &&
        r->MakeUniqueKey() == m_curRecording->MakeUniqueKey())
    {
        m_curRecording->SetDesiredStartTime(r->GetDesiredStartTime());
        m_curRecording->SetDesiredEndTime(r->GetDesiredEndTime());
    }
    return new RecordingQuality(m_curRecording, m_recordingGaps,
                                m_timeOfFirstData, m_timeOfLatestData);
}

long long RecorderBase::GetKeyframePosition(uint64_t desired) const
{
    QMutexLocker locker(&m_positionMapLock);
    if (m_positionMap.empty())
        return -1;

    auto it = m_positionMap.lowerBound(desired);
    // Beyond the last key frame the nearest one is the last: a player at
    // the live edge must not be sent back to the start of the file.
    if (it == m_positionMap.end())
        return static_cast<long long>(*(--it));
    if (it.key() == desired)
        return static_cast<long long>(*it);
    if (it == m_positionMap.begin())
        return -1;
    return static_cast<long long>(*(--it));
}

namespace
{
bool CopyRange(const RecorderPosMap &from, long long start, long long end,
               RecorderPosMap &to, const char *what, const QString &loc)
{
    to.clear();
    if (from.empty())
        return true;

    const uint64_t first = static_cast<uint64_t>(start);
    const uint64_t last = (end < 0) ? std::numeric_limits<int64_t>::max()
                                    : static_cast<uint64_t>(end);
    for (auto it = from.lowerBound(first);
         it != from.end() && it.key() <= last; ++it)
    {
        to.insert(it.key(), *it);
    }

    LOG(VB_GENERAL, LOG_INFO, loc + QString("%1(%2,%3,#%4) out of %5")
                                        .arg(what).arg(start).arg(last)
                                        .arg(to.size()).arg(from.size()));
    return true;
}
} // namespace

bool RecorderBase::GetKeyframePositions(long long start, long long end,
                                        RecorderPosMap &map) const
{
    QMutexLocker locker(&m_positionMapLock);
    return CopyRange(m_positionMap, start, end, map, "GetKeyframePositions",
                     LOC);
}

bool RecorderBase::GetKeyframeDurations(long long start, long long end,
                                        RecorderPosMap &map) const
{
    QMutexLocker locker(&m_positionMapLock);
    return CopyRange(m_durationMap, start, end, map, "GetKeyframeDurations",
                     LOC);
}

void RecorderBase::SavePositionMap(bool force)
{
    QMutexLocker locker(&m_positionMapLock);

    const int delta_size = m_positionMapDelta.size();
    const uint32_t since_save = m_positionMapTimer.isRunning()
        ? static_cast<uint32_t>(m_positionMapTimer.elapsed())
        : std::numeric_limits<uint32_t>::max();

    // A young map is saved often so that a player can seek in a recording
    // that has just begun; later every ten seconds is plenty.
    const bool needToSave = force ||
        (m_positionMap.size() < 30 && delta_size > 0 && since_save >= 1500) ||
        (delta_size > 0 && since_save >= 10000);

    if (!m_curRecording || !needToSave || !m_savePositionMap)
        return;

    m_positionMapTimer.start();
    if (delta_size)
    {
        RecorderPosMap positions = m_positionMapDelta;
        RecorderPosMap durations = m_durationMapDelta;
        m_positionMapDelta.clear();
        m_durationMapDelta.clear();
        locker.unlock();

        // The database is written outside the lock so that the packet path
        // never waits for it.
        m_curRecording->SavePositionMapDelta(positions, m_positionMapType);
        m_curRecording->SavePositionMapDelta(durations, MARK_DURATION_MS);
    }
    else
    {
        locker.unlock();
    }

    if (m_ringBuffer)
        m_curRecording->SaveFilesize(m_ringBuffer->GetWritePosition());
}

void RecorderBase::ClearStatistics(void)
{
    QMutexLocker locker(&m_statisticsLock);
    m_timeOfFirstData = QDateTime();
    m_timeOfFirstDataIsSet.store(0);
    m_timeOfLatestData = QDateTime();
    m_timeOfLatestDataCount.store(0);
    m_timeOfLatestDataPacketInterval.store(2000);
    m_recordingGaps.clear();
}

void RecorderBase::AspectChange(uint aspect, long long frame)
{
    if (!m_curRecording)
        return;

    MarkTypes mark = MARK_ASPECT_4_3;
    uint customAspect = 0;
    if (aspect == 2)
    {
        mark = MARK_ASPECT_4_3;
    }
    else if (aspect == 3)
    {
        mark = MARK_ASPECT_16_9;
    }
    else if (aspect == 4)
    {
        mark = MARK_ASPECT_2_21_1;
    }
    else if (aspect != 0)
    {
        // Square samples, or a ratio times a million from a parser.
        if (aspect >= 16)
            customAspect = aspect;
        else if (m_videoWidth && m_videoHeight)
            customAspect = m_videoWidth * 1000000 / m_videoHeight;
        mark = customAspect ? MARK_ASPECT_CUSTOM : MARK_ASPECT_4_3;
    }

    m_curRecording->SaveAspect(static_cast<uint64_t>(frame), mark, customAspect);
}

void RecorderBase::ResolutionChange(uint width, uint height, long long frame)
{
    if (m_curRecording)
        m_curRecording->SaveResolution(static_cast<uint64_t>(frame), width, height);
}

void RecorderBase::FrameRateChange(uint framerate, long long frame)
{
    if (m_curRecording)
        m_curRecording->SaveFrameRate(static_cast<uint64_t>(frame), framerate);
}

void RecorderBase::SetDuration(uint64_t duration)
{
    if (m_curRecording)
        m_curRecording->SaveTotalDuration(static_cast<int64_t>(duration));
}

void RecorderBase::SetTotalFrames(uint64_t total_frames)
{
    if (m_curRecording)
        m_curRecording->SaveTotalFrames(static_cast<int64_t>(total_frames));
}
