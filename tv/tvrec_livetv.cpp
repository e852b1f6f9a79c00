// Live TV on the recorder controller: starting and stopping it for a
// frontend's chain, keeping the live programme as a real recording or
// giving it up, and the series of recordings live TV writes, each through
// its own ring buffer and chain entry, switched at every retune and,
// through the recorder, at every programme boundary.

#include "tvrec.h"

#include "cardutil.h"
#include "channelutil.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "livetvchain.h"
#include "logging/zorvlogging.h"
#include "previewgeneratorqueue.h"
#include "recorders/channelbase.h"
#include "recorders/recorderbase.h"
#include "recordinginfo.h"
#include "recordingquality.h"
#include "recordingrule.h"
#include "ringbuffer.h"
#include "storage/storagegroup.h"
#include "tvrec_p.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

namespace
{

// How long the backend has to name the next live-TV directory.
constexpr unsigned long kNextLiveTVDirWaitMs = 500;
// Stands in for a channel the database does not know on cards that
// record files rather than broadcasts.
constexpr int kUnknownChannelId = 9999;
constexpr int kDefaultMaxLiveTVHours = 8;

QString Hex(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}

uint get_input_id(uint cardid, const QString &inputname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid FROM cardinput "
                  "WHERE cardid = :CARDID AND inputname = :INNAME");
    query.bindValue(":CARDID", cardid);
    query.bindValue(":INNAME", inputname);
    if (!query.exec())
    {
        ZorvDB::DBError("get_input_id", query);
        return 0;
    }
    return query.next() ? query.value(0).toUInt() : 0;
}

} // namespace

// ---- Live TV control.

void TVRec::SpawnLiveTV(LiveTVChain *newchain, bool pip, QString startchan)
{
    HandOverMutexLocker lock(&m_stateLock);

    if (!newchain)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "SpawnLiveTV(): no live-TV chain");
        return;
    }

    // A chain still held from an earlier session would otherwise never be
    // given back.
    newchain->IncrRef();
    if (m_tvChain)
        m_tvChain->DecrRef();
    m_tvChain = newchain;
    m_tvChain->ReloadAll();

    const QString hostprefix = ZorvCoreContext::GenZorvURL(
        gCoreContext->GetBackendServerIP(),
        gCoreContext->GetSetting("BackendServerPort", "").toInt(), "");
    m_tvChain->SetHostPrefix(hostprefix);
    m_tvChain->SetCardType(m_generalOptions.cardType);

    m_isPip = pip;
    m_liveTVStartChannel = startchan;

    ChangeState(kState_WatchingLiveTV);
    WaitForEventThreadSleep();

    SetFlags(kFlagCancelNextRecording);
}

void TVRec::StopLiveTV(void)
{
    HandOverMutexLocker lock(&m_stateLock);
    LOG(VB_RECORD, LOG_INFO, LOC +
        QString("StopLiveTV(void) curRec: 0x%1 pseudoRec: 0x%2")
            .arg(Hex(m_curRecording), Hex(m_pseudoLiveTVRecording)));

    if (m_state != kState_WatchingLiveTV)
        return;

    const bool hadPseudo = m_pseudoLiveTVRecording != nullptr;
    CheckForRecGroupChange();
    // Kept in the database but never announced: the scheduler learns of
    // it before the programme goes on as a recording of its own.
    if (!hadPseudo && m_pseudoLiveTVRecording)
        NotifySchedulerOfRecording(m_curRecording);

    TVState next = kState_None;
    if (m_pseudoLiveTVRecording)
    {
        m_recordEndTime = GetRecordEndTime(m_pseudoLiveTVRecording);
        next = kState_RecordingOnly;
    }

    ChangeState(next);
    WaitForEventThreadSleep();

    if (m_tvChain)
    {
        m_tvChain->DecrRef();
        m_tvChain = nullptr;
    }
}

QString TVRec::GetChainID(void)
{
    return m_tvChain ? m_tvChain->GetID() : QString();
}

void TVRec::CheckForRecGroupChange(void)
{
    HandOverMutexLocker lock(&m_stateLock);

    if (m_state == kState_None || !m_curRecording)
        return;

    const QString recgrp = m_curRecording->QueryRecordingGroup();
    m_curRecording->SetRecordingGroup(recgrp);

    if (recgrp != "LiveTV" && !m_pseudoLiveTVRecording)
        SetPseudoLiveTVRecording(new RecordingInfo(*m_curRecording));
    else if (recgrp == "LiveTV" && m_pseudoLiveTVRecording)
        SetPseudoLiveTVRecording(nullptr);
}

void TVRec::SetLiveRecording(int recording)
{
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("SetLiveRecording(%1)")
                                        .arg(recording));

    HandOverMutexLocker lock(&m_stateLock);

    // Before the first live recording there is nothing to keep or report.
    if (!m_curRecording)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC +
            "SetLiveRecording() -- no live recording yet");
        return;
    }

    RecStatusTypes recstat = rsCancelled;
    const bool wasKept = m_pseudoLiveTVRecording != nullptr;
    CheckForRecGroupChange();

    if (wasKept && !m_pseudoLiveTVRecording)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "SetLiveRecording() -- cancel");
        SetFlags(kFlagCancelNextRecording);
        m_curRecording->SetRecordingGroup("LiveTV");
        InitAutoRunJobs(m_curRecording, kAutoRunNone, nullptr, __LINE__);
    }
    else if (!wasKept && m_pseudoLiveTVRecording)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "SetLiveRecording() -- record");
        m_recordEndTime = GetRecordEndTime(m_pseudoLiveTVRecording);
        NotifySchedulerOfRecording(m_curRecording);
        recstat = m_curRecording->GetRecordingStatus();
        m_curRecording->SetRecordingGroup("Default");
        InitAutoRunJobs(m_curRecording, kAutoRunProfile, nullptr, __LINE__);
    }

    dispatch_event(QString("UPDATE_RECORDING_STATUS %1 %2 %3 %4 %5")
                       .arg(m_curRecording->GetCardID())
                       .arg(m_curRecording->GetChanID())
                       .arg(iso_time(m_curRecording->GetScheduledStartTime()))
                       .arg(static_cast<int>(recstat))
                       .arg(iso_time(m_curRecording->GetRecordingEndTime())));
}

void TVRec::NotifySchedulerOfRecording(RecordingInfo *rec)
{
    if (!m_channel || !rec)
        return;

    rec->SetCardID(m_cardId);
    rec->SetInputID(get_input_id(m_cardId, m_channel->GetCurrentInput()));

    RecordingRule *record = rec->GetRecordingRule();
    if (record)
    {
        rec->SetRecordingRuleType(record->m_type);
        if (record->m_type == kNotRecording)
        {
            rec->SetRecordingRuleType(kSingleRecord);
            record->m_type = kSingleRecord;
        }
        record->m_endOffset = 0;
    }

    rec->SetRecordingStatus(rsInactive);
    rec->AddHistory(false, false, false);
    if (record)
        record->Save(false);
    rec->ApplyRecordRecID();

    rec->SetRecordingStatus(rsRecording);

    QStringList prog;
    rec->ToStringList(prog);
    dispatch_event("SCHEDULER_ADD_RECORDING", prog);

    ClearFlags(kFlagCancelNextRecording);
}

void TVRec::PauseRecorder(void)
{
    HandOverMutexLocker lock(&m_stateLock);

    if (!m_recorder)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "PauseRecorder() called with no recorder");
        return;
    }
    m_recorder->Pause(true);
}

void TVRec::RecorderPaused(void)
{
    if (m_pauseNotify)
        WakeEventLoop();
}

// ---- Live-TV recordings and ring buffers.

void TVRec::SetNextLiveTVDir(QString dir)
{
    QMutexLocker locker(&m_nextLiveTVDirLock);
    m_nextLiveTVDir = dir;
    m_nextLiveTVDirCondition.wakeAll();
}

bool TVRec::WaitForNextLiveTVDir(void)
{
    QMutexLocker locker(&m_nextLiveTVDirLock);
    if (!m_nextLiveTVDir.isEmpty())
        return true;
    if (!m_nextLiveTVDirCondition.wait(&m_nextLiveTVDirLock,
                                       kNextLiveTVDirWaitMs))
        return false;
    return !m_nextLiveTVDir.isEmpty();
}

bool TVRec::GetProgramRingBufferForLiveTV(RecordingInfo **pginfo,
                                          RingBuffer **rb,
                                          const QString &channum, int inputID)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "GetProgramRingBufferForLiveTV()");
    if (!m_channel || !m_tvChain || !pginfo || !rb)
        return false;

    {
        QMutexLocker locker(&m_nextLiveTVDirLock);
        m_nextLiveTVDir.clear();
    }
    dispatch_event(QString("QUERY_NEXT_LIVETV_DIR %1").arg(m_cardId));

    const uint sourceid = m_channel->GetSourceID(inputID);
    int chanid = ChannelUtil::GetChanID(sourceid, channum);
    if (chanid < 0)
    {
        if (m_generalOptions.cardType == "IMPORT" ||
            m_generalOptions.cardType == "DEMO")
        {
            chanid = kUnknownChannelId;
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                    "Channel: '%1' was not found in the database.\n"
                    "\t\tMost likely, your DefaultTVChannel setting is wrong.\n"
                    "\t\tCould not start livetv.").arg(channum));
            return false;
        }
    }

    int hoursMax = gCoreContext->GetNumSetting("MaxHoursPerLiveTVRecording",
                                               kDefaultMaxLiveTVHours);
    if (hoursMax <= 0)
        hoursMax = kDefaultMaxLiveTVHours;

    const QDateTime now = whole_seconds(Now());
    RecordingInfo *prog = nullptr;
    if (m_pseudoLiveTVRecording)
        prog = new RecordingInfo(*m_pseudoLiveTVRecording);
    else
        prog = new RecordingInfo(static_cast<uint>(chanid), now, true,
                                 static_cast<uint>(hoursMax));
    prog->SetCardID(m_cardId);

    if (prog->GetRecordingStartTime() == prog->GetRecordingEndTime())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "GetProgramRingBufferForLiveTV()"
            "\n\t\t\tProgramInfo is invalid.\n" + prog->toString());
        prog->SetScheduledEndTime(prog->GetRecordingStartTime().addSecs(3600));
        prog->SetRecordingEndTime(prog->GetScheduledEndTime());
        prog->SetChanID(static_cast<uint>(chanid));
    }

    if (!m_pseudoLiveTVRecording)
        prog->SetRecordingStartTime(now);

    prog->SetStorageGroup("LiveTV");

    if (WaitForNextLiveTVDir())
    {
        QMutexLocker locker(&m_nextLiveTVDirLock);
        prog->SetPathname(m_nextLiveTVDir);
    }
    else
    {
        StorageGroup sgroup("LiveTV", gCoreContext->GetHostName());
        prog->SetPathname(sgroup.FindNextDirMostFree());
    }

    if (!m_pseudoLiveTVRecording)
        prog->ApplyRecordRecGroupChange("LiveTV");

    if (!StartedRecording(prog))
    {
        // Without its row the recording has no file name to write to.
        LOG(VB_GENERAL, LOG_ERR, LOC + "GetProgramRingBufferForLiveTV(): "
                                       "the recording could not be started");
        delete prog;
        return false;
    }

    RingBuffer *buf = RingBuffer::Create(prog->GetPathname(), true, true,
                                         RingBuffer::kDefaultOpenTimeout,
                                         false);
    if (!buf || !buf->IsOpen())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("RingBuffer '%1' not open...")
                                           .arg(prog->GetPathname()));
        delete buf;
        // The row written on start must not stay an open recording.
        prog->SetRecordingStatus(rsFailed);
        FinishedRecording(prog, nullptr);
        prog->MarkAsInUse(false, kRecorderInUseID);
        delete prog;
        return false;
    }

    *pginfo = prog;
    *rb = buf;
    return true;
}

bool TVRec::LiveTVInputOf(const QString &channum, int &inputID)
{
    QString inputName;
    if (!m_channel || !m_channel->CheckChannel(channum, inputName))
    {
        ChangeState(kState_None);
        return false;
    }

    inputID = inputName.isEmpty() ? m_channel->GetCurrentInputNum()
                                  : m_channel->GetInputByName(inputName);
    return true;
}

bool TVRec::CreateLiveTVRingBuffer(const QString &channum)
{
    LOG(VB_RECORD, LOG_INFO, LOC + QString("CreateLiveTVRingBuffer(%1)")
                                       .arg(channum));

    int inputID = 0;
    if (!LiveTVInputOf(channum, inputID))
        return false;

    RecordingInfo *pginfo = nullptr;
    RingBuffer *rb = nullptr;
    if (!GetProgramRingBufferForLiveTV(&pginfo, &rb, channum, inputID))
    {
        ClearFlags(kFlagPendingActions);
        ChangeState(kState_None);
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("CreateLiveTVRingBuffer(%1) failed")
                                           .arg(channum));
        return false;
    }

    SetRingBuffer(rb);

    pginfo->SaveAutoExpire(kLiveTVAutoExpire, false);
    if (!m_pseudoLiveTVRecording)
        pginfo->ApplyRecordRecGroupChange("LiveTV");

    const bool discont = m_tvChain->TotalSize() > 0;
    m_tvChain->AppendNewProgram(pginfo, m_channel->GetCurrentName(),
                                m_channel->GetCurrentInput(), discont);

    if (m_curRecording)
    {
        m_curRecording->MarkAsInUse(false, kRecorderInUseID);
        delete m_curRecording;
    }
    m_curRecording = pginfo;
    m_curRecording->MarkAsInUse(true, kRecorderInUseID);

    return true;
}

bool TVRec::SwitchLiveTVRingBuffer(const QString &channum, bool discont,
                                   bool set_rec)
{
    QString msg;
    if (m_curRecording)
    {
        msg = QString(" curRec(%1) curRec.size(%2)")
                  .arg(m_curRecording->MakeUniqueKey())
                  .arg(m_curRecording->GetFilesize());
    }
    LOG(VB_RECORD, LOG_INFO, LOC +
        QString("SwitchLiveTVRingBuffer(discont %1, set_next_rec %2)")
            .arg(discont ? 1 : 0).arg(set_rec ? 1 : 0) + msg);

    int inputID = 0;
    if (!LiveTVInputOf(channum, inputID))
        return false;

    // A file handed to no recorder would stand in the chain unwritten.
    if (set_rec && !m_recorder)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "SwitchLiveTVRingBuffer(): "
                                      "no recorder to take the next file");
        ChangeState(kState_None);
        return false;
    }

    RecordingInfo *pginfo = nullptr;
    RingBuffer *rb = nullptr;
    if (!GetProgramRingBufferForLiveTV(&pginfo, &rb, channum, inputID))
    {
        ChangeState(kState_None);
        return false;
    }

    const QString oldcardtype = m_tvChain->GetCardType(-1);

    pginfo->MarkAsInUse(true, kRecorderInUseID);
    pginfo->SaveAutoExpire(kLiveTVAutoExpire, false);
    if (!m_pseudoLiveTVRecording)
        pginfo->ApplyRecordRecGroupChange("LiveTV");
    m_tvChain->AppendNewProgram(pginfo, m_channel->GetCurrentName(),
                                m_channel->GetCurrentInput(), discont);

    if (set_rec)
    {
        // The recorder keeps its own copy and reports the switch through
        // RingBufferChanged, at once when asked to, else at a key frame.
        m_recorder->SetNextRecording(pginfo, rb);
        if (discont)
            m_recorder->CheckForRingBufferSwitch();
        delete pginfo;
        SetFlags(kFlagRingBufferReady);
        return true;
    }

    if (m_curRecording)
    {
        // The placeholder of a signal wait was finished when the real
        // recorder took over.
        if (oldcardtype != "DUMMY")
            FinishedRecording(m_curRecording, nullptr);
        m_curRecording->MarkAsInUse(false, kRecorderInUseID);
        delete m_curRecording;
    }
    m_curRecording = pginfo;
    SetRingBuffer(rb);

    return true;
}

RecordingInfo *TVRec::SwitchRecordingRingBuffer(const RecordingInfo &rcinfo)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "SwitchRecordingRingBuffer()");

    if (m_switchingBuffer || !m_recorder || !m_curRecording ||
        rcinfo.GetChanID() != m_curRecording->GetChanID())
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "SwitchRecordingRingBuffer() -> false 1");
        return nullptr;
    }

    PreviewGeneratorQueue::GetPreviewImage(*m_curRecording, "");

    auto *ri = new RecordingInfo(rcinfo);
    ri->MarkAsInUse(true, kRecorderInUseID);
    StartedRecording(ri);

    const bool write = m_generalOptions.cardType != "IMPORT";
    RingBuffer *rb = RingBuffer::Create(ri->GetPathname(), write, true,
                                        RingBuffer::kDefaultOpenTimeout, false);
    if (!rb || !rb->IsOpen())
    {
        ri->SetRecordingStatus(rsFailed);
        FinishedRecording(ri, nullptr);
        ri->MarkAsInUse(false, kRecorderInUseID);
        delete ri;
        delete rb;
        LOG(VB_RECORD, LOG_ERR, LOC + "SwitchRecordingRingBuffer() -> false 2");
        return nullptr;
    }

    m_recorder->SetNextRecording(ri, rb);
    SetFlags(kFlagRingBufferReady);
    m_recordEndTime = GetRecordEndTime(ri);
    m_switchingBuffer = true;
    ri->SetRecordingStatus(rsRecording);
    LOG(VB_RECORD, LOG_INFO, LOC + "SwitchRecordingRingBuffer() -> true");
    return ri;
}

void TVRec::RingBufferChanged(RingBuffer *rb, RecordingInfo *pginfo,
                              RecordingQuality *recq)
{
    LOG(VB_GENERAL, LOG_INFO, LOC + "RingBufferChanged()");

    // Other threads read the current recording under the state lock; the
    // recorder reports from its own thread.
    HandOverMutexLocker lock(&m_stateLock);

    if (pginfo)
    {
        if (m_curRecording)
        {
            FinishedRecording(m_curRecording, recq);
            recq = nullptr;
            m_curRecording->MarkAsInUse(false, kRecorderInUseID);
            delete m_curRecording;
        }
        m_recordEndTime = GetRecordEndTime(pginfo);
        m_curRecording = new RecordingInfo(*pginfo);
        m_curRecording->MarkAsInUse(true, kRecorderInUseID);
        m_curRecording->SetRecordingStatus(rsRecording);
    }
    delete recq;

    SetRingBuffer(rb);
}

void TVRec::SetRingBuffer(RingBuffer *rb)
{
    HandOverMutexLocker lock(&m_stateLock);

    RingBuffer *rb_old = m_ringBuffer;
    m_ringBuffer = rb;

    if (rb_old && (rb_old != rb))
    {
        if (HasFlags(kFlagDummyRecorderRunning))
            ClearFlags(kFlagDummyRecorderRunning);
        delete rb_old;
    }

    m_switchingBuffer = false;
}
