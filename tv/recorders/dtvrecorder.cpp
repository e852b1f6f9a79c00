#include "recorders/dtvrecorder.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg/mpegtables.h"
#include "recordinginfo.h"
#include "ringbuffer.h"
#include "tvrec.h"

#define LOC DTVLOC()

namespace
{
constexpr uint32_t kNullPID = 0x1fff;
// The wrap of the 33-bit timestamp clock.
constexpr int64_t kTimestampWrap = 0x1ffffffffLL;

QString Shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
} // namespace

DTVRecorder::DTVRecorder(TVRec *rec) : RecorderBase(rec)
{
    SetPositionMapType(MARK_GOP_BYFRAME);
    m_payloadBuffer.reserve(TSPacket::kSize * 51);
    DTVRecorder::ResetForNewFile();
    m_streamId.fill(0);
    m_pidStatus.fill(0);
    m_continuityCounter.fill(0xff);
}

DTVRecorder::~DTVRecorder()
{
    StopRecording();
    SetStreamData(nullptr);

    QMutexLocker locker(&m_pidLock);
    delete m_inputPat;
    m_inputPat = nullptr;
    delete m_inputPmt;
    m_inputPmt = nullptr;
}

QString DTVRecorder::DTVLOC(void) const
{
    if (m_tvrec)
        return QString("DTVRec[%1]: ").arg(m_tvrec->GetCaptureCardNum());
    return QString("DTVRec(0x%1): ")
        .arg(reinterpret_cast<quintptr>(this), 0, 16);
}

void DTVRecorder::SetOption(const QString &name, const QString &value)
{
    if (name == "recordingtype")
        m_recordingType = QString(value.constData(), value.size());
    else
        RecorderBase::SetOption(name, value);
}

void DTVRecorder::SetOption(const QString &name, int value)
{
    if (name == "wait_for_seqstart")
        m_waitForKeyframeOption = (value == 1);
    else
        RecorderBase::SetOption(name, value);
}

void DTVRecorder::ApplyProfileOptions(RecordingProfile *profile,
                                      const QString &videodev,
                                      const QString & /*audiodev*/,
                                      const QString & /*vbidev*/)
{
    SetOption("videodevice", videodev);
    DTVRecorder::SetOption("tvformat", gCoreContext->GetSetting("TVFormat"));
    SetStrOption(profile, "recordingtype");
}

void DTVRecorder::SetStreamData(MPEGStreamData *data)
{
    if (data == m_streamData)
        return;

    MPEGStreamData *old_data = m_streamData;
    m_streamData = data;
    delete old_data;

    if (m_streamData)
        ConnectStreamData();
}

void DTVRecorder::ConnectStreamData(void)
{
    m_streamData->AddMPEGSPListener(this);
    m_streamData->AddMPEGListener(this);

    auto *dvb = dynamic_cast<DVBStreamData *>(m_streamData);
    if (dvb)
        dvb->AddDVBMainListener(this);

    // Selecting the program again makes the stream data send the
    // single-program tables from its caches at once.
    auto *atsc = dynamic_cast<ATSCStreamData *>(m_streamData);
    if (atsc && atsc->DesiredMinorChannel())
    {
        atsc->SetDesiredChannel(atsc->DesiredMajorChannel(),
                                atsc->DesiredMinorChannel());
    }
    else if (m_streamData->DesiredProgram() >= 0)
    {
        m_streamData->SetDesiredProgram(m_streamData->DesiredProgram());
    }
}

void DTVRecorder::FinishRecording(void)
{
    if (m_ringBuffer)
        m_ringBuffer->WriterFlush();

    if (m_curRecording)
    {
        if (m_ringBuffer)
            m_curRecording->SaveFilesize(m_ringBuffer->GetRealFileSize());
        SavePositionMap(true);
        m_curRecording->SaveTotalDuration(
            static_cast<int64_t>(m_totalDuration * 1000));
        m_curRecording->SaveTotalFrames(
            static_cast<int64_t>(m_framesWrittenCount));
    }
}

void DTVRecorder::ResetForNewFile(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "ResetForNewFile(void)");
    {
        QMutexLocker locker(&m_positionMapLock);

        m_startCode = 0xffffffff;
        m_firstKeyframe = -1;
        m_hasWrittenOtherKeyframe = false;
        m_lastKeyframeSeen = 0;
        m_lastGopSeen = 0;
        m_lastSeqSeen = 0;
        m_audioBytesRemaining = 0;
        m_videoBytesRemaining = 0;
        m_otherBytesRemaining = 0;
        m_error.clear();
        m_progressiveSequence = 0;
        m_repeatPict = 0;

        m_positionMap.clear();
        m_positionMapDelta.clear();
        m_durationMap.clear();
        m_durationMapDelta.clear();
    }

    // A file is judged by its own lost writes only.
    m_lostBytes.store(0);
    m_writeFailing = false;
    m_writerDropBase.store(m_ringBuffer ? m_ringBuffer->WriterDroppedBytes() : 0);
    m_writerDropRingBuffer.store(m_ringBuffer);
    m_heldDropLogged = false;

    ClearStatistics();
}

void DTVRecorder::ClearStatistics(void)
{
    RecorderBase::ClearStatistics();

    m_tsCount.fill(0);
    m_tsLast.fill(-1);
    m_tsFirst.fill(-1);
    m_packetCount.store(0);
    m_continuityErrorCount.store(0);
    m_framesSeenCount = 0;
    m_framesWrittenCount = 0;
    m_totalDuration = 0;
    m_tdBase = 0;
    m_tdTickCount = 0;
    m_tdTickFramerate = FrameRate(0, 1);
}

void DTVRecorder::Reset(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Reset(void)");
    ResetForNewFile();
    m_startCode = 0xffffffff;

    if (m_curRecording)
    {
        m_curRecording->ClearPositionMap(MARK_GOP_BYFRAME);
        m_curRecording->ClearPositionMap(MARK_DURATION_MS);
    }
}

uint64_t DTVRecorder::GetLostBytes(void) const
{
    const RingBuffer *rb = m_ringBuffer;
    const uint64_t dropped = rb ? rb->WriterDroppedBytes() : 0;
    const uint64_t base =
        (rb == m_writerDropRingBuffer.load()) ? m_writerDropBase.load() : 0;
    const uint64_t writerLost = (dropped > base) ? dropped - base : 0;
    return std::max(m_lostBytes.load(), writerLost);
}

RecordingQuality *DTVRecorder::GetRecordingQuality(const RecordingInfo *r) const
{
    RecordingQuality *recq = RecorderBase::GetRecordingQuality(r);
    recq->AddTSStatistics(m_continuityErrorCount.load(), m_packetCount.load());
    recq->AddLostBytes(GetLostBytes());
    return recq;
}

void DTVRecorder::WriteToRingBuffer(const unsigned char *data, uint count)
{
    const int ret = m_ringBuffer->Write(data, count);
    if (ret >= static_cast<int>(count))
    {
        m_writeFailing = false;
        return;
    }

    // A full or failing disk must show in the verdict on the file; the log
    // says so once per run of failures, not once per packet.
    const uint64_t lost = (ret < 0) ? count : count - static_cast<uint>(ret);
    m_lostBytes += lost;
    if (!m_writeFailing)
    {
        m_writeFailing = true;
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Ring buffer write failed, %1 "
                                               "bytes lost").arg(lost));
    }
}

void DTVRecorder::FlushPayloadBuffer(void)
{
    if (m_ringBuffer && !m_payloadBuffer.empty())
        WriteToRingBuffer(m_payloadBuffer.data(), m_payloadBuffer.size());
    m_payloadBuffer.clear();
}

void DTVRecorder::HoldPacket(const TSPacket &tspacket)
{
    if (m_firstKeyframe < 0 &&
        m_payloadBuffer.size() + TSPacket::kSize > size_t(kMaxHeldBytes))
    {
        if (!m_heldDropLogged)
        {
            m_heldDropLogged = true;
            LOG(VB_RECORD, LOG_WARNING,
                LOC + QString("Dropping held packets, no key frame in %1 bytes")
                          .arg(m_payloadBuffer.size()));
        }
        // Drop a quarter at a time, in whole packets, so that the move of
        // what is kept is paid once per megabyte and not once per packet.
        size_t drop = (kMaxHeldBytes / 4) / TSPacket::kSize * TSPacket::kSize;
        drop = std::min(drop, m_payloadBuffer.size() / TSPacket::kSize *
                                  TSPacket::kSize);
        m_payloadBuffer.erase(m_payloadBuffer.begin(),
                              m_payloadBuffer.begin() + drop);
    }
    m_payloadBuffer.insert(m_payloadBuffer.end(), tspacket.data(),
                           tspacket.data() + TSPacket::kSize);
}

void DTVRecorder::BufferedWrite(const TSPacket &tspacket, bool insert)
{
    if (!insert)
    {
        // Nothing reaches the file before its first key frame.
        if (!m_bufferPackets && m_waitForKeyframeOption && m_firstKeyframe < 0)
            return;

        int expected = 0;
        if (m_curRecording &&
            m_timeOfFirstDataIsSet.compare_exchange_strong(expected, 1))
        {
            QMutexLocker locker(&m_statisticsLock);
            m_timeOfFirstData = ZorvDate::current();
            m_timeOfLatestData = m_timeOfFirstData;
            m_timeOfLatestDataTimer.start();
        }

        // The clock is read once per packet interval, which adapts so that
        // a sample falls about every five seconds.
        const int val = m_timeOfLatestDataCount.fetch_add(1);
        const int thresh = m_timeOfLatestDataPacketInterval.load();
        if (val > thresh)
        {
            QMutexLocker locker(&m_statisticsLock);
            const int64_t elapsed = m_timeOfLatestDataTimer.restart();
            int interval = thresh;
            if (elapsed > kTimeOfLatestDataIntervalTarget + 250)
            {
                interval = (thresh * 4) / 5;
            }
            else if (elapsed + 250 < kTimeOfLatestDataIntervalTarget)
            {
                // At least one more, or a small interval could never grow.
                interval = std::max((thresh * 9) / 8, thresh + 1);
            }
            m_timeOfLatestDataPacketInterval.store(interval);
            m_timeOfLatestDataCount.store(1);
            m_timeOfLatestData = ZorvDate::current();

            LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Updating timeOfLatestData "
                                                    "elapsed(%1) interval(%2)")
                                                .arg(elapsed).arg(thresh));
        }

        if (m_bufferPackets)
        {
            HoldPacket(tspacket);
            return;
        }

        if (!m_payloadBuffer.empty())
            FlushPayloadBuffer();
    }

    if (m_ringBuffer)
        WriteToRingBuffer(tspacket.data(), TSPacket::kSize);
}

bool DTVRecorder::CheckContinuity(uint32_t pid, uint32_t counter)
{
    const uint8_t stored = m_continuityCounter[pid];
    const bool ok = (((stored + 1) & 0xf) == counter) || (stored == counter) ||
                    (stored == 0xff);
    m_continuityCounter[pid] = counter & 0xf;
    return ok;
}

void DTVRecorder::CountPacket(const TSPacket &tspacket, bool av)
{
    const uint32_t pid = tspacket.PID();
    if (pid == kNullPID)
        return;

    const int packets = ++m_packetCount;
    const uint32_t old_cnt = m_continuityCounter[pid];
    const uint32_t new_cnt = tspacket.ContinuityCounter();
    if (CheckContinuity(pid, new_cnt))
        return;

    const int errors = ++m_continuityErrorCount;
    const double erate = errors * 100.0 / packets;
    if (!VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_WARNING))
        return;

    // Built by concatenation: "%16" in the text is not a placeholder.
    const QString pidText = QString::number(pid, 16);
    if (av)
    {
        LOG(VB_RECORD, LOG_WARNING,
            LOC + "A/V PID 0x" + pidText + " discontinuity detected ((" +
                QString::number(old_cnt) + "+1)%16!=" +
                QString::number(new_cnt) + ") " +
                QString("%1").arg(erate, 5, 'f', 2) + "%");
    }
    else
    {
        LOG(VB_RECORD, LOG_WARNING,
            LOC + "PID 0x" + pidText + " discontinuity detected ((" +
                QString("%1").arg(old_cnt, 2) + "+1)%16!=" +
                QString("%1").arg(new_cnt, 2) + ") " + Shortest(erate) + "%");
    }
}

bool DTVRecorder::ProcessTSPacket(const TSPacket &tspacket)
{
    CountPacket(tspacket, false);

    {
        QMutexLocker locker(&m_pidLock);
        if (m_inputPmt && m_hasNoAV)
        {
            FindOtherKeyframes(&tspacket);
            m_bufferPackets = false;
        }
        else if (m_waitForKeyframeOption && m_firstKeyframe < 0)
        {
            return true;
        }
    }

    BufferedWrite(tspacket);
    return true;
}

bool DTVRecorder::ProcessVideoTSPacket(const TSPacket &tspacket)
{
    if (!m_ringBuffer)
        return true;

    const uint32_t streamType = m_streamId[tspacket.PID()];

    // Every PES packet is held until its picture has been looked at.
    if (tspacket.HasPayload() && tspacket.PayloadStart())
    {
        if (m_bufferPackets && m_firstKeyframe >= 0 && !m_payloadBuffer.empty())
            FlushPayloadBuffer();
        m_bufferPackets = true;
    }

    if (streamType == StreamID::kVideoH264)
        FindH264Keyframes(&tspacket);
    else if (streamType != 0)
        FindMPEG2Keyframes(&tspacket);
    else
        LOG(VB_RECORD, LOG_ERR, LOC + "ProcessVideoTSPacket: unknown stream type!");

    return ProcessAVTSPacket(tspacket);
}

bool DTVRecorder::ProcessAudioTSPacket(const TSPacket &tspacket)
{
    if (!m_ringBuffer)
        return true;

    if (tspacket.HasPayload() && tspacket.PayloadStart())
    {
        if (m_bufferPackets && m_firstKeyframe >= 0 && !m_payloadBuffer.empty())
            FlushPayloadBuffer();
        m_bufferPackets = true;
    }

    FindAudioKeyframes(&tspacket);
    return ProcessAVTSPacket(tspacket);
}

bool DTVRecorder::ProcessAVTSPacket(const TSPacket &tspacket)
{
    if (m_waitForKeyframeOption && m_firstKeyframe < 0)
    {
        if (m_bufferPackets)
            BufferedWrite(tspacket);
        return true;
    }

    CountPacket(tspacket, true);

    const uint32_t pid = tspacket.PID();
    if (!(m_pidStatus[pid] & kPayloadStartSeen))
    {
        m_pidStatus[pid] |= kPayloadStartSeen;
        LOG(VB_RECORD, LOG_INFO,
            LOC + QString("PID 0x%1 Found Payload Start").arg(pid, 0, 16));
    }

    BufferedWrite(tspacket);
    return true;
}

void DTVRecorder::HandlePAT(const ProgramAssociationTable *_pat)
{
    if (!_pat)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "SetPAT(NULL)");
        return;
    }

    QMutexLocker locker(&m_pidLock);
    const int progNum = m_streamData ? m_streamData->DesiredProgram() : -1;
    const uint32_t pmtpid = _pat->FindPID(static_cast<uint32_t>(progNum));
    if (!pmtpid)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + QString("SetPAT(): Ignoring PAT not "
                                              "containing our desired program "
                                              "(%1)...").arg(progNum));
        return;
    }

    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetPAT(%1 on 0x%2)")
                                       .arg(progNum).arg(pmtpid, 0, 16));

    ProgramAssociationTable *oldpat = m_inputPat;
    m_inputPat = new ProgramAssociationTable(*_pat);
    delete oldpat;

    // Follow the PMTs of every program of the multiplex.
    for (uint32_t i = 0; i < m_inputPat->ProgramCount(); ++i)
    {
        const uint32_t pid = m_inputPat->ProgramPID(i);
        if (!m_streamData->IsListeningPID(pid))
            m_streamData->AddListeningPID(pid, kPIDPriorityLow);
    }
}

void DTVRecorder::HandlePMT(uint32_t progNum, const ProgramMapTable *_pmt)
{
    QMutexLocker locker(&m_pidLock);
    if (!_pmt || !m_streamData ||
        static_cast<int>(progNum) != m_streamData->DesiredProgram())
        return;

    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetPMT(%1)").arg(progNum));
    ProgramMapTable *oldpmt = m_inputPmt;
    m_inputPmt = new ProgramMapTable(*_pmt);

    const QString sistandard = GetSIStandard();
    bool hasNoAV = true;
    for (uint32_t i = 0; i < m_inputPmt->StreamCount() && hasNoAV; ++i)
    {
        if (m_inputPmt->IsVideo(i, sistandard) ||
            m_inputPmt->IsAudio(i, sistandard))
            hasNoAV = false;
    }
    m_hasNoAV = hasNoAV;

    ForwardPMTToCAM(m_inputPmt);
    delete oldpmt;
}

void DTVRecorder::WriteTable(PESPacket *table, bool insert)
{
    // The table belongs to the stream data and lives on, so each write of
    // it continues its own continuity count.
    const uint32_t next_cc = (table->tsheader()->ContinuityCounter() + 1) & 0xf;
    table->tsheader()->SetContinuityCounter(next_cc);
    table->GetAsTSPackets(m_scratch, next_cc);
    for (const TSPacket &pkt : m_scratch)
        BufferedWrite(pkt, insert);
}

void DTVRecorder::HandleSingleProgramPAT(ProgramAssociationTable *pat,
                                         bool insert)
{
    if (!pat)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "HandleSingleProgramPAT(NULL)");
        return;
    }
    if (!m_ringBuffer)
        return;
    WriteTable(pat, insert);
}

void DTVRecorder::HandleSingleProgramPMT(ProgramMapTable *pmt, bool insert)
{
    if (!pmt)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "HandleSingleProgramPMT(NULL)");
        return;
    }

    // The stream types are wanted before writing starts.
    for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
        m_streamId[pmt->StreamPID(i) & kNullPID] = pmt->StreamType(i);

    if (!m_ringBuffer)
        return;
    WriteTable(pmt, insert);
}

QDateTime DTVRecorder::TimestampToDateTime(int stream_id, int64_t ts) const
{
    const int64_t first = m_tsFirst[stream_id];
    if (ts < first)
        ts += kTimestampWrap;
    return m_tsFirstDt[stream_id].addMSecs(
        static_cast<qint64>(static_cast<uint64_t>(ts - first) / 90));
}

void DTVRecorder::HandleTimestamps(int stream_id, int64_t pts, int64_t dts)
{
    stream_id &= 0xff;
    if (pts < 0)
    {
        m_tsLast[stream_id] = -1;
        return;
    }

    if (dts < 0 && !m_usePts)
    {
        m_tsLast[stream_id] = -1;
        m_usePts = true;
        LOG(VB_RECORD, LOG_DEBUG,
            QString("Switching from dts tracking to pts tracking."
                    "TS count is %1").arg(m_tsCount[stream_id]));
    }

    // Reordered pictures make PTS steps uneven; give them more room.
    const int64_t ts = m_usePts ? pts : dts;
    const int64_t gap_threshold = m_usePts ? 180000 : 90000;

    if (m_tsLast[stream_id] >= 0)
    {
        int64_t diff = ts - m_tsLast[stream_id];
        if (diff < -900000)
            diff += kTimestampWrap;
        diff = std::llabs(diff);
        if (diff > gap_threshold)
        {
            QMutexLocker locker(&m_statisticsLock);
            m_recordingGaps.push_back(
                RecordingGap(TimestampToDateTime(stream_id, m_tsLast[stream_id]),
                             TimestampToDateTime(stream_id, ts)));
            LOG(VB_RECORD, LOG_DEBUG,
                LOC + QString("Inserted gap %1 dur %2")
                          .arg(m_recordingGaps.back().toString(),
                               Shortest(diff / 90000.0)));
        }
    }

    m_tsLast[stream_id] = ts;

    if (m_tsCount[stream_id] < 30)
    {
        if (!m_tsCount[stream_id] || ts < m_tsFirst[stream_id])
        {
            m_tsFirst[stream_id] = ts;
            m_tsFirstDt[stream_id] = ZorvDate::current();
        }
    }

    m_tsCount[stream_id]++;
}

void DTVRecorder::UpdateFramesWritten(void)
{
    m_framesWrittenCount++;
    if (!m_tdTickFramerate.Numerator())
        m_tdTickFramerate = m_frameRate;
    if (m_tdTickFramerate != m_frameRate)
    {
        // A new rate starts a new segment; earlier frames keep theirs.
        m_tdBase = m_totalDuration;
        m_tdTickCount = 0;
        m_tdTickFramerate = m_frameRate;
    }
    m_tdTickCount += (2 + m_repeatPict);
    if (m_tdTickFramerate.Numerator())
    {
        const uint64_t ticks = m_tdTickCount *
                               uint64_t(m_tdTickFramerate.Denominator()) * 500;
        m_totalDuration = m_tdBase + double(ticks) /
                                         m_tdTickFramerate.Numerator();
    }

    if (m_framesWrittenCount < 2000 || m_framesWrittenCount % 1000 == 0)
    {
        LOG(VB_RECORD, LOG_DEBUG,
            QString("count=%1 m_frameRate=%2/%3 tick_frameRate=%4/%5 "
                    "tick_cnt=%6 tick_base=%7 _total_dur=%8")
                .arg(m_framesWrittenCount)
                .arg(m_frameRate.Numerator()).arg(m_frameRate.Denominator())
                .arg(m_tdTickFramerate.Numerator())
                .arg(m_tdTickFramerate.Denominator())
                .arg(m_tdTickCount)
                .arg(Shortest(m_tdBase), Shortest(m_totalDuration)));
    }
}
