#include "tvrec.h"

#include <QThread>

#include <cstdlib>
#include <memory>

#include "cardutil.h"
#include "channelutil.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "eitscanner.h"
#include "events/zorvevent.h"
#include "inputinfo.h"
#include "jobqueue.h"
#include "livetvchain.h"
#include "logging/zorvlogging.h"
#include "previewgeneratorqueue.h"
#include "recorders/channelbase.h"
#include "recorders/dtvchannel.h"
#include "recorders/dtvrecorder.h"
#include "recorders/dtvsignalmonitor.h"
#include "recorders/recorderbase.h"
#include "recorders/signalmonitor.h"
#include "recordinginfo.h"
#include "recordingprofile.h"
#include "recordingquality.h"
#include "recordingrule.h"
#include "ringbuffer.h"
#include "threads/mthread.h"
#include "threads/zorvtimer.h"
#include "tvremoteutil.h"
#include "tvrec_p.h"
#include "zorvsystemevent.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

QMutex                 TVRec::cardsLock;
std::map<uint, TVRec*> TVRec::cards;

namespace
{

TVRec::ClockFunc s_clock = nullptr;

} // namespace

QString iso_time(const QDateTime &dt)
{
    return ZorvDate::toString(dt, ZorvDate::kFormatISO);
}

QDateTime whole_seconds(const QDateTime &dt)
{
    return dt.addMSecs(-dt.time().msec());
}

void dispatch_event(const QString &message, const QStringList &extra)
{
    if (!gCoreContext)
        return;
    if (extra.isEmpty())
        gCoreContext->dispatch(ZorvEvent(message));
    else
        gCoreContext->dispatch(ZorvEvent(message, extra));
}

void TVRec::SetClockForTesting(ClockFunc clock)
{
    s_clock = clock;
}

QDateTime TVRec::Now(void) const
{
    return s_clock ? s_clock() : ZorvDate::current();
}

// ---- Construction, registry and teardown.

TVRec::TVRec(uint cardid) : m_cardId(cardid)
{
    setAutoDelete(false);
    m_eventThread = new MThread("TVRecEvent", this);

    QMutexLocker locker(&cardsLock);
    cards[m_cardId] = this;
}

TVRec::~TVRec()
{
    {
        // Released before the join: a loop step that looks a card up
        // would otherwise wait for us forever.
        QMutexLocker locker(&cardsLock);
        auto it = cards.find(m_cardId);
        if (it != cards.end() && it->second == this)
            cards.erase(it);
    }

    if (HasFlags(kFlagRunMainLoop))
        ClearFlags(kFlagRunMainLoop);
    // A loop that ended on an error may still be on its way out.
    m_eventThread->wait();
    delete m_eventThread;
    m_eventThread = nullptr;

    // What an event loop that never ran could not tear down.
    delete m_recorder;
    delete m_ringBuffer;
    delete m_eitScanner;
    delete m_curRecording;
    delete m_pseudoLiveTVRecording;
    for (auto &entry : m_pendingRecordings)
        delete entry.second.program;
    if (m_tvChain)
        m_tvChain->DecrRef();

    delete m_channel;
}

TVRec *TVRec::GetTVRec(uint cardid)
{
    QMutexLocker locker(&cardsLock);
    auto it = cards.find(cardid);
    return (it == cards.end()) ? nullptr : it->second;
}

bool TVRec::Init(void)
{
    HandOverMutexLocker lock(&m_stateLock);

    if (!GetDevices(m_cardId, m_generalOptions, m_dvbOptions,
                    m_fireWireOptions))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Init(): the card's options could "
                                       "not be read");
        return false;
    }

    SetRecordingStatus(rsUnknown, __LINE__);

    const QString input = CardUtil::GetStartInput(m_cardId);
    const QString startchannel = GetStartChannel(m_cardId, input);
    if (!CreateChannel(startchannel, true))
        return false;

    m_transcodeFirst =
        gCoreContext->GetNumSetting("AutoTranscodeBeforeAutoCommflag", 0) != 0;
    m_earlyCommFlag =
        gCoreContext->GetNumSetting("AutoCommflagWhileRecording", 0) != 0;
    m_jobsOnRecordHost =
        gCoreContext->GetNumSetting("JobsRunOnRecordHost", 0) != 0;
    m_eitTransportTimeout =
        std::max(gCoreContext->GetNumSetting("EITTransportTimeout", 5) * 60, 6);
    m_eitCrawlIdleStart = gCoreContext->GetNumSetting("EITCrawIdleStart", 60);
    m_audioSampleRate = gCoreContext->GetNumSetting("AudioSampleRate", 0);
    m_overRecordSecs = gCoreContext->GetNumSetting("RecordOverTime", 0);
    m_overRecordCategorySecs =
        gCoreContext->GetNumSetting("CategoryOverTime", 0) * 60;
    m_overRecordCategory = gCoreContext->GetSetting("OverTimeCategory", "");

    {
        QMutexLocker locker(&m_sleepLock);
        m_eventLoopActive = true;
    }
    m_eventThread->start(QThread::InheritPriority);
    WaitForEventThreadSleep();
    return true;
}

bool TVRec::CreateChannel(const QString &startchanNum,
                          bool enter_power_save_mode)
{
    m_channel = ChannelBase::CreateChannel(
        this, m_generalOptions, m_dvbOptions, m_fireWireOptions,
        startchanNum, enter_power_save_mode, m_ringBufferExt);
    if (!m_channel)
    {
        SetFlags(kFlagErrored);
        return false;
    }
    return true;
}

void TVRec::CloseChannel(void)
{
    if (!m_channel)
        return;
    if ((m_generalOptions.cardType == "DVB" && m_dvbOptions.onDemand) ||
        CardUtil::IsV4L(m_generalOptions.cardType))
    {
        m_channel->Close();
    }
}

void TVRec::TeardownAll(void)
{
    TeardownSignalMonitor();

    delete m_eitScanner;
    m_eitScanner = nullptr;

    TeardownRecorder(kFlagKillRec);

    SetRingBuffer(nullptr);
}

DTVChannel *TVRec::GetDTVChannel(void)
{
    return dynamic_cast<DTVChannel *>(m_channel);
}

DTVRecorder *TVRec::GetDTVRecorder(void)
{
    return dynamic_cast<DTVRecorder *>(m_recorder);
}

DTVSignalMonitor *TVRec::GetDTVSignalMonitor(void)
{
    return dynamic_cast<DTVSignalMonitor *>(m_signalMonitor);
}

// ---- State.

TVState TVRec::GetState(void) const
{
    if (m_changeStatePending)
        return kState_ChangingState;
    return m_state;
}

bool TVRec::StateIsRecording(TVState state)
{
    return state == kState_RecordingOnly || state == kState_WatchingLiveTV;
}

bool TVRec::StateIsPlaying(TVState state)
{
    return state == kState_WatchingPreRecorded;
}

TVState TVRec::RemoveRecording(TVState state) const
{
    if (StateIsRecording(state))
        return kState_None;

    LOG(VB_GENERAL, LOG_ERR, LOC + QString("Unknown state in RemoveRecording: %1")
                                       .arg(StateToString(state)));
    return kState_Error;
}

TVState TVRec::RemovePlaying(TVState state) const
{
    if (StateIsPlaying(state))
    {
        if (state == kState_WatchingPreRecorded)
            return kState_None;
        return kState_RecordingOnly;
    }

    LOG(VB_GENERAL, LOG_ERR, LOC + QString("Unknown state in RemovePlaying: %1")
                                       .arg(StateToString(state)));
    return kState_Error;
}

void TVRec::ChangeState(TVState nextState)
{
    HandOverMutexLocker lock(&m_stateLock);
    m_desiredState = nextState;
    m_changeStatePending = true;
    WakeEventLoop();
}

void TVRec::HandleStateChange(void)
{
    const TVState current = m_state;
    TVState nextState = current;

    const QString transMsg = QString(" %1 to %2")
        .arg(StateToString(current), StateToString(m_desiredState));

    if (m_desiredState == current)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "HandleStateChange(): Null transition" +
                                     transMsg);
        m_changeStatePending = false;
        return;
    }

    if (m_eitScanner && HasFlags(kFlagEITScannerRunning))
    {
        m_eitScanner->StopActiveScan();
        ClearFlags(kFlagEITScannerRunning);
    }

    bool changed = true;
    if (current == kState_None && m_desiredState == kState_WatchingLiveTV)
    {
        m_tuningRequests.emplace_back(kFlagLiveTV);
    }
    else if (current == kState_WatchingLiveTV && m_desiredState == kState_None)
    {
        m_tuningRequests.emplace_back(kFlagKillRec | kFlagKillRingBuffer);
    }
    else if (current == kState_WatchingLiveTV &&
             m_desiredState == kState_RecordingOnly)
    {
        // Live TV ends while its programme goes on being recorded, without
        // a new tuning.
        SetPseudoLiveTVRecording(nullptr);
    }
    else if (current == kState_None && m_desiredState == kState_RecordingOnly)
    {
        SetPseudoLiveTVRecording(nullptr);
        m_tuningRequests.emplace_back(kFlagRecording, m_curRecording);
    }
    else if (current == kState_RecordingOnly && m_desiredState == kState_None)
    {
        m_tuningRequests.emplace_back(kFlagCloseRec | kFlagKillRingBuffer |
                                      (GetFlags() & kFlagKillRec));
    }
    else
    {
        changed = false;
    }
    if (changed)
        nextState = m_desiredState;

    LOG(VB_GENERAL, LOG_INFO, LOC + (changed ? "Changing from"
                                             : "Unknown state transition:") +
                                  transMsg);

    m_state = nextState;
    m_changeStatePending = false;

    if (m_eitScanner && nextState == kState_None)
    {
        m_eitScanStartTime = Now().addSecs(
            m_eitCrawlIdleStart +
            eit_scan_start_offset(m_cardId, m_eitTransportTimeout));
    }
    else
    {
        m_eitScanStartTime = Now().addYears(1);
    }
}

// ---- Flags.

void TVRec::SetFlags(uint f)
{
    HandOverMutexLocker lock(&m_stateLock);
    m_flags |= f;
    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetFlags(%1) -> %2")
                                       .arg(FlagToString(f),
                                            FlagToString(m_flags)));
    WakeEventLoop();
}

void TVRec::ClearFlags(uint f)
{
    HandOverMutexLocker lock(&m_stateLock);
    m_flags &= ~f;
    LOG(VB_RECORD, LOG_INFO, LOC + QString("ClearFlags(%1) -> %2")
                                       .arg(FlagToString(f),
                                            FlagToString(m_flags)));
    WakeEventLoop();
}

QString TVRec::FlagToString(uint f)
{
    QString msg;

    const struct { uint flag; const char *text; } kSingles[] = {
        {kFlagFrontendReady,       "FrontendReady,"},
        {kFlagRunMainLoop,         "RunMainLoop,"},
        {kFlagExitPlayer,          "ExitPlayer,"},
        {kFlagFinishRecording,     "FinishRecording,"},
        {kFlagErrored,             "Errored,"},
        {kFlagCancelNextRecording, "CancelNextRecording,"},
    };
    for (const auto &s : kSingles)
        if (f & s.flag)
            msg += s.text;

    // Where a whole group is set, its name stands for all of its bits.
    const bool allRec = (f & kFlagRec) == kFlagRec;
    const bool allNoRec = (f & kFlagNoRec) == kFlagNoRec;
    if (allRec)
    {
        msg += "REC,";
    }
    else
    {
        if (f & kFlagLiveTV)
            msg += "LiveTV,";
        if (f & kFlagRecording)
            msg += "Recording,";
    }

    if (allNoRec)
    {
        msg += "NOREC,";
    }
    else
    {
        if (f & kFlagEITScan)
            msg += "EITScan,";
        if (f & kFlagCloseRec)
            msg += "CloseRec,";
        if (f & kFlagKillRec)
            msg += "KillRec,";
        if ((f & kFlagAntennaAdjust) && !allRec)
            msg += "AntennaAdjust,";
    }

    if ((f & kFlagPendingActions) == kFlagPendingActions)
    {
        msg += "PENDINGACTIONS,";
    }
    else
    {
        if (f & kFlagWaitingForRecPause)
            msg += "WaitingForRecPause,";
        if (f & kFlagWaitingForSignal)
            msg += "WaitingForSignal,";
        if (f & kFlagNeedToStartRecorder)
            msg += "NeedToStartRecorder,";
        if (f & kFlagKillRingBuffer)
            msg += "KillRingBuffer,";
    }

    if ((f & kFlagAnyRunning) == kFlagAnyRunning)
    {
        msg += "ANYRUNNING,";
    }
    else
    {
        if (f & kFlagSignalMonitorRunning)
            msg += "SignalMonitorRunning,";
        if (f & kFlagEITScannerRunning)
            msg += "EITScannerRunning,";
        if ((f & kFlagAnyRecRunning) == kFlagAnyRecRunning)
        {
            msg += "ANYRECRUNNING,";
        }
        else
        {
            if (f & kFlagDummyRecorderRunning)
                msg += "DummyRecorderRunning,";
            if (f & kFlagRecorderRunning)
                msg += "RecorderRunning,";
        }
    }
    if (f & kFlagRingBufferReady)
        msg += "RingBufferReady,";

    if (msg.isEmpty())
        msg = QString("0x%1").arg(f, 0, 16);

    return msg;
}

// ---- The event loop and its hand-shake.

void TVRec::WakeEventLoop(void)
{
    QMutexLocker locker(&m_wakeLock);
    m_wakeSignal = true;
    m_wakeCondition.wakeAll();
}

bool TVRec::WaitForEventThreadSleep(bool wake, unsigned long time)
{
    bool ok = false;
    ZorvTimer t;
    t.start();

    while (!ok && static_cast<unsigned long>(t.elapsed()) < time)
    {
        ZorvTimer t2;
        t2.start();

        if (wake)
            WakeEventLoop();

        m_stateLock.unlock();
        QThread::yieldCurrentThread();

        bool loopGone = false;
        {
            QMutexLocker locker(&m_sleepLock);
            // A loop that has ended, or never started, will not go idle.
            if (!m_sleepSignal && m_eventLoopActive)
                m_sleepCondition.wait(&m_sleepLock);
            m_sleepSignal = false;
            loopGone = !m_eventLoopActive;
        }

        m_stateLock.lock();

        ok = m_tuningRequests.empty() && !m_changeStatePending;
        if (loopGone)
            break;

        const qint64 elapsed = t2.elapsed();
        if (!ok && elapsed < 10)
            QThread::usleep(10000 - 1000 * elapsed);
    }

    return ok;
}

void TVRec::run(void)
{
    m_stateLock.lock();

    SetFlags(kFlagRunMainLoop);
    ClearFlags(kFlagExitPlayer | kFlagFinishRecording);

    m_eitScanStartTime = Now();
    DTVChannel *dtvchan = GetDTVChannel();
    if (CardUtil::IsEITCapable(m_generalOptions.cardType) &&
        (!dtvchan || dtvchan->CanScanEIT()) &&
        (m_dvbOptions.eitScan || get_use_eit(m_cardId)))
    {
        m_eitScanner = new EITScanner(m_cardId);
        m_eitScanStartTime = m_eitScanStartTime.addSecs(
            m_eitCrawlIdleStart +
            eit_scan_start_offset(m_cardId, m_eitTransportTimeout));
    }
    else
    {
        m_eitScanStartTime = m_eitScanStartTime.addYears(1);
    }

    while (HasFlags(kFlagRunMainLoop))
    {
        if (m_changeStatePending)
        {
            HandleStateChange();
            ClearFlags(kFlagFrontendReady | kFlagCancelNextRecording);
        }

        if (HasFlags(kFlagErrored))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "RunTV encountered fatal error, "
                                           "exiting event thread.");
            ClearFlags(kFlagRunMainLoop);
            TeardownAll();
            break;
        }

        HandleTuning();

        HandlePendingRecordings();

        // A back-to-back recording gets a minute to take over the card.
        QDateTime recEnd = m_recordEndTime;
        {
            QMutexLocker pendlock(&m_pendingLock);
            if (!m_pendingRecordings.empty())
                recEnd = recEnd.addSecs(60);
        }
        if (GetState() == kState_RecordingOnly &&
            (Now() > recEnd || HasFlags(kFlagFinishRecording)))
        {
            ChangeState(kState_None);
            ClearFlags(kFlagFinishRecording);
        }

        if (m_curRecording)
        {
            m_curRecording->UpdateInUseMark();

            if (m_recorder)
            {
                m_recorder->SavePositionMap();

                if (m_recorder->IsErrored())
                {
                    m_curRecording->SetRecordingStatus(rsFailed);
                    if (GetState() == kState_WatchingLiveTV)
                    {
                        dispatch_event(QString("QUIT_LIVETV %1").arg(m_cardId));
                    }
                    else if (GetState() != kState_None)
                    {
                        // Asked again only while not yet idle: a null
                        // transition would keep the loop from sleeping.
                        ChangeState(kState_None);
                    }
                }
            }
        }

        if (GetState() == kState_WatchingLiveTV)
        {
            const QDateTime now = Now();
            const bool has_finish = HasFlags(kFlagFinishRecording);
            const bool has_rec = m_pseudoLiveTVRecording != nullptr;
            bool rec_soon = false;
            {
                QMutexLocker pendlock(&m_pendingLock);
                rec_soon = m_pendingRecordings.count(m_cardId) != 0;
            }
            bool enable_ui = true;

            if (has_rec && (has_finish || now > m_recordEndTime))
            {
                SetPseudoLiveTVRecording(nullptr);
            }
            else if (!has_rec && !rec_soon && m_curRecording &&
                     now >= m_curRecording->GetScheduledEndTime())
            {
                if (!m_switchingBuffer)
                {
                    const QDateTime end = m_curRecording->GetScheduledEndTime();
                    LOG(VB_RECORD, LOG_INFO, LOC + "Switching Buffer (" +
                        QString("!has_rec(%1) && ").arg(has_rec) +
                        QString("!rec_soon(%1) && (").arg(rec_soon) +
                        iso_time(now) + " >= " + iso_time(end) +
                        QString("(%1) ))").arg(now >= end));
                    m_switchingBuffer = true;
                    SwitchLiveTVRingBuffer(
                        m_channel ? m_channel->GetCurrentName() : QString(),
                        false, true);
                }
                else
                {
                    LOG(VB_RECORD, LOG_INFO, "Waiting for ringbuffer switch");
                }
            }
            else
            {
                enable_ui = false;
            }

            if (enable_ui)
            {
                LOG(VB_RECORD, LOG_INFO, LOC + "Enabling Full LiveTV UI.");
                dispatch_event(QString("LIVETV_WATCH %1 0").arg(m_cardId));
            }
        }

        if (HasFlags(kFlagExitPlayer))
        {
            if (m_state == kState_WatchingLiveTV)
                ChangeState(kState_None);
            else if (StateIsPlaying(m_state))
                ChangeState(RemovePlaying(m_state));
            ClearFlags(kFlagExitPlayer);
        }

        if (m_eitScanner && m_channel && Now() > m_eitScanStartTime)
        {
            if (!m_dvbOptions.eitScan)
            {
                LOG(VB_EIT, LOG_INFO, LOC +
                    "EIT scanning disabled for this card.");
                m_eitScanStartTime = m_eitScanStartTime.addYears(1);
            }
            else if (!get_use_eit(GetCaptureCardNum()))
            {
                LOG(VB_EIT, LOG_INFO, LOC +
                    "EIT scanning disabled for all sources on this card.");
                m_eitScanStartTime = m_eitScanStartTime.addYears(1);
            }
            else
            {
                m_eitScanner->StartActiveScan(this, m_eitTransportTimeout);
                SetFlags(kFlagEITScannerRunning);
                m_eitScanStartTime = Now().addYears(1);
            }
        }

        // Queued work runs back to back; otherwise a pass at least once a
        // second keeps the time tests going.
        if (m_tuningRequests.empty() && !m_changeStatePending)
        {
            m_stateLock.unlock();
            {
                QMutexLocker locker(&m_sleepLock);
                m_sleepSignal = true;
                m_sleepCondition.wakeAll();
            }

            QThread::yieldCurrentThread();

            {
                QMutexLocker locker(&m_wakeLock);
                if (!m_wakeSignal)
                    m_wakeCondition.wait(&m_wakeLock, 1000);
                m_wakeSignal = false;
            }

            m_stateLock.lock();
        }
    }

    if (!HasFlags(kFlagErrored))
    {
        if (GetState() != kState_None)
        {
            ChangeState(kState_None);
            HandleStateChange();
        }
        TeardownAll();
    }

    m_stateLock.unlock();

    QMutexLocker locker(&m_sleepLock);
    m_eventLoopActive = false;
    m_sleepSignal = true;
    m_sleepCondition.wakeAll();
}

// ---- Recording status and the current recording.

void TVRec::SetRecordingStatus(RecStatusTypes new_status, int line,
                               bool have_lock)
{
    RecStatusTypes old_status;
    if (have_lock)
    {
        old_status = m_recStatus;
        m_recStatus = new_status;
    }
    else
    {
        QMutexLocker pendlock(&m_pendingLock);
        old_status = m_recStatus;
        m_recStatus = new_status;
    }

    LOG(VB_RECORD, LOG_DEBUG, LOC + QString("SetRecordingStatus(%1->%2) on line %3")
        .arg(toString(old_status, kSingleRecord),
             toString(new_status, kSingleRecord), QString::number(line)));
}

RecStatusTypes TVRec::GetRecordingStatus(void) const
{
    QMutexLocker pendlock(&m_pendingLock);
    return m_recStatus;
}

bool TVRec::IsReallyRecording(void)
{
    return (m_recorder && m_recorder->IsRecording()) ||
           HasFlags(kFlagDummyRecorderRunning);
}

ProgramInfo *TVRec::GetRecording(void)
{
    HandOverMutexLocker lock(&m_stateLock);

    ProgramInfo *tmppginfo = nullptr;
    if (m_curRecording && !m_changeStatePending)
    {
        tmppginfo = new ProgramInfo(*m_curRecording);
        tmppginfo->SetRecordingStatus(rsRecording);
    }
    else
    {
        tmppginfo = new ProgramInfo();
    }
    tmppginfo->SetCardID(m_cardId);

    return tmppginfo;
}

void TVRec::SetPseudoLiveTVRecording(RecordingInfo *pi)
{
    RecordingInfo *old_rec = m_pseudoLiveTVRecording;
    m_pseudoLiveTVRecording = pi;
    delete old_rec;
}

QDateTime TVRec::GetRecordEndTime(const ProgramInfo *pi) const
{
    const bool spcat = !m_overRecordCategory.isEmpty() &&
                       pi->GetCategory() == m_overRecordCategory;
    const int secs = spcat ? m_overRecordCategorySecs : m_overRecordSecs;
    return pi->GetRecordingEndTime().addSecs(secs);
}
