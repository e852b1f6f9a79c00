// The recorder controller's scheduled recordings: their start, extension,
// refusal and stop, their completion with quality, status and events, and
// the automatic jobs each of them carries.

#include "tvrec.h"

#include <memory>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "inputinfo.h"
#include "jobqueue.h"
#include "livetvchain.h"
#include "logging/zorvlogging.h"
#include "previewgeneratorqueue.h"
#include "recorders/dtvchannel.h"
#include "recorders/recorderbase.h"
#include "recordinginfo.h"
#include "recordingprofile.h"
#include "recordingquality.h"
#include "recordingrule.h"
#include "ringbuffer.h"
#include "threads/mthread.h"
#include "tvremoteutil.h"
#include "tvrec_p.h"
#include "zorvsystemevent.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

namespace
{

// Recording key to when its completion was handled, for all controllers:
// however many paths report an end, it is handled once.
QMutex                    s_recentlyFinishedLock;
QHash<QString, QDateTime> s_recentlyFinished;

} // namespace

void ResetRecentlyFinishedForTesting(void)
{
    QMutexLocker locker(&s_recentlyFinishedLock);
    s_recentlyFinished.clear();
}

RecStatusTypes TVRec::StartRecording(const ProgramInfo *pginfo)
{
    RecordingInfo ri(*pginfo);
    ri.SetDesiredStartTime(ri.GetRecordingStartTime());
    ri.SetDesiredEndTime(ri.GetRecordingEndTime());
    LOG(VB_RECORD, LOG_INFO, LOC + QString("StartRecording(%1)")
        .arg(ri.toString(ProgramInfo::kVerbosityTitles, ":", "\"")));

    m_stateLock.lock();
    QString msg("");

    SetRecordingStatus(rsAborted, __LINE__);

    // Lets pending state changes finish first.
    WaitForEventThreadSleep();

    // The programme already being recorded: only its end moves.
    if (m_state != kState_WatchingLiveTV && m_curRecording &&
        m_curRecording->IsSameProgramWeakCheck(ri))
    {
        const int post_roll_seconds =
            m_curRecording->GetRecordingEndTime().secsTo(m_recordEndTime);

        m_curRecording->SetRecordingRuleType(ri.GetRecordingRuleType());
        m_curRecording->SetRecordingRuleID(ri.GetRecordingRuleID());
        m_curRecording->SetRecordingEndTime(ri.GetRecordingEndTime());
        m_curRecording->UpdateRecordingEnd();

        m_recordEndTime = m_curRecording->GetRecordingEndTime()
                              .addSecs(post_roll_seconds);

        msg = QString("updating recording: %1 %2 %3 %4")
            .arg(m_curRecording->GetTitle())
            .arg(m_curRecording->GetChanID())
            .arg(iso_time(m_curRecording->GetRecordingStartTime()),
                 iso_time(m_curRecording->GetRecordingEndTime()));
        LOG(VB_RECORD, LOG_INFO, LOC + msg);

        ClearFlags(kFlagCancelNextRecording);

        SetRecordingStatus(rsRecording, __LINE__);
        m_stateLock.unlock();
        return rsRecording;
    }

    bool cancelNext = false;
    {
        QMutexLocker pendlock(&m_pendingLock);
        auto it = m_pendingRecordings.find(m_cardId);
        if (it != m_pendingRecordings.end())
        {
            it->second.askUser = false;
            it->second.revoked = false;
            cancelNext = it->second.cancelled;
        }
    }

    WaitForEventThreadSleep();

    // The event loop may have dropped the entry as stale meanwhile.
    std::unique_ptr<ProgramInfo> pendingProgram;
    std::vector<uint> conflictingCards;
    {
        QMutexLocker pendlock(&m_pendingLock);
        auto it = m_pendingRecordings.find(m_cardId);
        if (it != m_pendingRecordings.end())
        {
            pendingProgram = std::make_unique<ProgramInfo>(*it->second.program);
            conflictingCards = it->second.conflictingCards;
        }
    }

    if (!cancelNext && pendingProgram && !conflictingCards.empty())
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "Checking input group recorders - begin");

        // The other cards' controllers may live in this process; none of
        // them is called with our state lock held.
        const int depth = m_stateLock.ReleaseAll();

        std::vector<uint> cardids;
        std::vector<TVState> states;
        uint mplexid = 0;
        uint sourceid = 0;
        for (uint cardid : conflictingCards)
        {
            TunedInputInfo busy_input;
            if (!RemoteIsBusy(cardid, busy_input))
                continue;
            if (!m_inputGroups.GetSharedInputGroup(busy_input.inputid,
                                                   ri.GetInputID()))
                continue;

            if (!sourceid)
            {
                mplexid = pendingProgram->QueryMplexID();
                sourceid = pendingProgram->GetSourceID();
            }

            // A card on the programme's multiplex of the same source can
            // go on: it receives what we need too.
            if (busy_input.sourceid != sourceid || busy_input.mplexid != mplexid)
            {
                cardids.push_back(cardid);
                states.push_back(RemoteGetState(cardid));
            }
        }

        bool ok = true;
        for (size_t i = 0; i < cardids.size() && ok; ++i)
        {
            LOG(VB_RECORD, LOG_INFO, LOC +
                QString("Attempting to stop card %1 in state %2")
                    .arg(cardids[i]).arg(StateToString(states[i])));

            bool success = RemoteStopRecording(cardids[i]);
            if (success)
            {
                const TVState state = RemoteGetState(cardids[i]);
                LOG(VB_GENERAL, LOG_INFO, LOC + QString("a %1: %2")
                    .arg(cardids[i]).arg(StateToString(state)));
                success = (state == kState_None);
            }

            // The live-TV frontend of that card is to let go.
            if (success && states[i] == kState_WatchingLiveTV)
            {
                gCoreContext->dispatch(
                    ZorvEvent(QString("QUIT_LIVETV %1").arg(cardids[i])));
            }

            LOG(VB_RECORD, LOG_INFO, LOC + QString("Stopping recording on %1, %2")
                .arg(cardids[i]).arg(success ? "succeeded" : "failed"));

            ok &= success;
        }

        m_stateLock.Reacquire(depth);

        if (!ok)
        {
            CancelNextRecording(true);
            cancelNext = true;
        }

        LOG(VB_RECORD, LOG_INFO, LOC + "Checking input group recorders - done");
    }

    bool did_switch = false;
    if (!cancelNext && GetState() == kState_RecordingOnly)
    {
        RecordingInfo *rec = SwitchRecordingRingBuffer(ri);
        did_switch = (rec != nullptr);
        if (did_switch)
        {
            // The recorder keeps its own copy.
            delete rec;
            ClearFlags(kFlagCancelNextRecording);
            SetRecordingStatus(rsRecording, __LINE__);
        }
        else
        {
            // The running recording is in its post-roll: end it, so the
            // new one starts from idle below.
            m_stateLock.unlock();
            StopRecording();
            m_stateLock.lock();
        }
    }

    if (!cancelNext && GetState() == kState_None)
    {
        if (m_tvChain)
        {
            gCoreContext->dispatch(
                ZorvEvent("LIVETV_EXITED", m_tvChain->GetID()));
            m_tvChain->DecrRef();
            m_tvChain = nullptr;
        }

        m_recordEndTime = GetRecordEndTime(&ri);

        m_curRecording = new RecordingInfo(ri);
        m_curRecording->MarkAsInUse(true, kRecorderInUseID);

        if (StartedRecording(m_curRecording))
        {
            ClearFlags(kFlagCancelNextRecording);
            SetRecordingStatus(rsTuning, __LINE__);
            ChangeState(kState_RecordingOnly);
        }
        else
        {
            // Without its row the recording cannot be made: the card
            // stays idle.
            SetRecordingStatus(rsFailed, __LINE__);
            m_curRecording->MarkAsInUse(false, kRecorderInUseID);
            delete m_curRecording;
            m_curRecording = nullptr;
        }
    }
    else if (!cancelNext && GetState() == kState_WatchingLiveTV)
    {
        SetPseudoLiveTVRecording(new RecordingInfo(ri));
        m_recordEndTime = GetRecordEndTime(&ri);
        SetRecordingStatus(rsRecording, __LINE__);

        QStringList prog;
        ri.ToStringList(prog);
        gCoreContext->dispatch(
            ZorvEvent(QString("LIVETV_WATCH %1 1").arg(m_cardId), prog));
    }
    else if (!did_switch)
    {
        msg = QString("Wanted to record: %1 %2 %3 %4\n\t\t\t")
            .arg(ri.GetTitle()).arg(ri.GetChanID())
            .arg(iso_time(ri.GetRecordingStartTime()),
                 iso_time(ri.GetRecordingEndTime()));

        if (cancelNext)
        {
            msg += "But a user has canceled this recording";
            SetRecordingStatus(rsCancelled, __LINE__);
        }
        else
        {
            msg += QString("But the current state is: %1")
                       .arg(StateToString(m_state));
            SetRecordingStatus(rsTunerBusy, __LINE__);
        }

        if (m_curRecording && m_state == kState_RecordingOnly)
        {
            msg += QString("\n\t\t\tCurrently recording: %1 %2 %3 %4")
                .arg(m_curRecording->GetTitle())
                .arg(m_curRecording->GetChanID())
                .arg(iso_time(m_curRecording->GetRecordingStartTime()),
                     iso_time(m_curRecording->GetRecordingEndTime()));
        }

        LOG(VB_GENERAL, LOG_INFO, LOC + msg);
    }

    {
        QMutexLocker pendlock(&m_pendingLock);
        for (auto &entry : m_pendingRecordings)
            delete entry.second.program;
        m_pendingRecordings.clear();
    }

    if (did_switch)
    {
        const RecStatusTypes status = GetRecordingStatus();
        m_stateLock.unlock();
        return status;
    }

    WaitForEventThreadSleep();

    RecStatusTypes status;
    {
        QMutexLocker pendlock(&m_pendingLock);
        if (m_curRecording && m_curRecording->GetRecordingStatus() == rsFailed &&
            (m_recStatus == rsRecording || m_recStatus == rsTuning))
        {
            SetRecordingStatus(rsFailed, __LINE__, true);
        }
        status = m_recStatus;
    }

    m_stateLock.unlock();
    return status;
}

void TVRec::StopRecording(bool killFile)
{
    if (!StateIsRecording(GetState()))
        return;

    HandOverMutexLocker lock(&m_stateLock);

    if (killFile)
    {
        SetFlags(kFlagKillRec);
    }
    else if (m_curRecording)
    {
        const QDateTime now = whole_seconds(Now());
        if (now < m_curRecording->GetDesiredEndTime())
            m_curRecording->SetDesiredEndTime(now);
    }
    ChangeState(RemoveRecording(GetState()));

    WaitForEventThreadSleep();

    ClearFlags(kFlagCancelNextRecording | kFlagKillRec);

    SetRecordingStatus(rsUnknown, __LINE__);
}

bool TVRec::StartedRecording(RecordingInfo *curRec)
{
    if (!curRec)
        return false;

    const bool ok = curRec->StartedRecording(m_ringBufferExt);
    LOG(VB_RECORD, LOG_INFO, LOC + QString("StartedRecording(%1) fn(%2)")
        .arg(curRec->MakeUniqueKey(), curRec->GetPathname()));
    if (!ok)
        return false;

    if (curRec->IsCommercialFree())
        curRec->SaveCommFlagged(kCommFlagCommFree);

    const AutoRunInitType t = (curRec->QueryRecordingGroup() == "LiveTV")
                                  ? kAutoRunNone : kAutoRunProfile;
    InitAutoRunJobs(curRec, t, nullptr, __LINE__);

    SendZorvSystemRecEvent("REC_STARTED", curRec);
    return true;
}

void TVRec::FinishedRecording(RecordingInfo *curRec, RecordingQuality *recq,
                              long long framesWritten)
{
    if (!curRec)
    {
        delete recq;
        return;
    }

    const QString recgrp = curRec->QueryRecordingGroup();
    curRec->SetRecordingGroup(recgrp);

    bool is_good = true;
    if (recq)
    {
        const bool damaged = recq->IsDamaged();
        LOG(damaged ? VB_GENERAL : VB_RECORD, LOG_INFO, LOC +
            QString("FinishedRecording(%1) %2 recq:%3\n")
                .arg(curRec->MakeUniqueKey(), damaged ? "damaged" : "good",
                     recq->toStringXML()));
        is_good = !damaged;
        delete recq;
        recq = nullptr;
    }

    const RecStatusTypes ors = curRec->GetRecordingStatus();
    if (ors == rsRecording)
        curRec->SetRecordingStatus(rsRecorded);
    else if (ors != rsRecorded)
        curRec->SetRecordingStatus(rsFailed);
    const QDateTime now = whole_seconds(Now());
    curRec->SetRecordingEndTime(now);
    is_good &= (curRec->GetRecordingStatus() == rsRecorded);

    const QString key = curRec->MakeUniqueKey();
    bool was_finished = false;
    {
        QMutexLocker locker(&s_recentlyFinishedLock);
        for (auto it = s_recentlyFinished.begin(); it != s_recentlyFinished.end();)
        {
            if (it.value().secsTo(now) > 300)
                it = s_recentlyFinished.erase(it);
            else
                ++it;
        }
        was_finished = s_recentlyFinished.contains(key);
        if (!was_finished)
            s_recentlyFinished[key] = now;
    }

    const bool is_dummy = HasFlags(kFlagDummyRecorderRunning);
    LOG(VB_RECORD, LOG_INFO, LOC + QString("FinishedRecording(%1)\n\t\t\t"
                                           "title: %2\n\t\t\t"
                                           "in recgroup: %3 status: %4:%5 %6 %7")
        .arg(key, curRec->GetTitle(), recgrp,
             toString(ors, kSingleRecord),
             toString(curRec->GetRecordingStatus(), kSingleRecord),
             is_dummy ? "is_dummy" : "not_dummy",
             was_finished ? "already_finished" : "finished_now"));

    if (was_finished)
        return;

    if (m_tvChain)
        m_tvChain->FinishedRecording(curRec);

    if (is_dummy)
    {
        curRec->FinishedRecording(true);
        SendZorvSystemRecEvent("REC_FINISHED", curRec);
        return;
    }

    const MarkTypes aspectRatio = curRec->QueryAverageAspectRatio();
    const uint avg_height = curRec->QueryAverageHeight();
    uint props = 0;
    if (avg_height > 1000)
        props |= kVideo1080;
    else if (avg_height > 700)
        props |= kVideo720;
    if (!is_good)
        props |= kVideoDamaged;
    if (aspectRatio == MARK_ASPECT_16_9 || aspectRatio == MARK_ASPECT_2_21_1)
        props |= kVideoWidescreen;
    curRec->SaveVideoProperties(kVideoWidescreen | kVideo720 | kVideo1080 |
                                kVideoDamaged, props);

    if (curRec->GetRecordingEndTime() <= curRec->GetRecordingStartTime())
        curRec->SetRecordingEndTime(curRec->GetRecordingStartTime().addSecs(60));

    uint64_t filesize = curRec->GetFilesize();
    if (filesize < 1000)
        filesize = curRec->QueryFilesize();

    if (curRec->IsLocal() && filesize >= 1000 &&
        curRec->GetRecordingStatus() == rsRecorded)
    {
        PreviewGeneratorQueue::GetPreviewImage(*curRec, "");
    }

    curRec->FinishedRecording(!is_good || recgrp == "LiveTV");

    if (recgrp != "LiveTV")
    {
        gCoreContext->dispatch(ZorvEvent(
            QString("UPDATE_RECORDING_STATUS %1 %2 %3 %4 %5")
                .arg(curRec->GetCardID()).arg(curRec->GetChanID())
                .arg(iso_time(curRec->GetScheduledStartTime()))
                .arg(static_cast<int>(curRec->GetRecordingStatus()))
                .arg(iso_time(curRec->GetRecordingEndTime()))));
    }

    SendZorvSystemRecEvent("REC_FINISHED", curRec);

    if (framesWritten == kFramesFromRecorder)
        framesWritten = GetFramesWritten();
    const qint64 secs = curRec->GetRecordingStartTime().secsTo(now);
    gCoreContext->dispatch(ZorvEvent(QString("DONE_RECORDING %1 %2 %3")
                                         .arg(m_cardId).arg(secs)
                                         .arg(framesWritten)));

    auto it = m_autoRunJobs.find(key);
    if (it == m_autoRunJobs.end())
    {
        LOG(VB_GENERAL, LOG_INFO,
            "autoRunJobs not initialized until FinishedRecording()");
        InitAutoRunJobs(curRec, (recgrp == "LiveTV") ? kAutoRunNone
                                                     : kAutoRunProfile,
                        nullptr, __LINE__);
        it = m_autoRunJobs.find(key);
    }
    int jobs = (it == m_autoRunJobs.end()) ? 0 : it.value();
    LOG(VB_JOBQUEUE, LOG_INFO, QString("AutoRunJobs 0x%1").arg(jobs, 0, 16));

    // Too short, too small or failed recordings are not worth flagging or
    // transcoding.
    if (recgrp == "LiveTV" || filesize < 1000 ||
        curRec->GetRecordingStatus() != rsRecorded || secs < 120)
    {
        JobQueue::RemoveJobsFromMask(kJobCommFlag, jobs);
        JobQueue::RemoveJobsFromMask(kJobTranscode, jobs);
    }

    if (jobs)
        JobQueue::QueueRecordingJobs(*curRec, jobs);

    m_autoRunJobs.remove(key);
}

void TVRec::TeardownRecorder(uint request_flags)
{
    m_pauseNotify = false;
    m_isPip = false;

    if (m_recorder && HasFlags(kFlagRecorderRunning))
    {
        // The recorder may need the state lock to finish, a switch of
        // files it reports among them; only the event thread deletes it.
        const int depth = m_stateLock.ReleaseAll();
        m_recorder->StopRecording();
        if (m_recorderThread)
            m_recorderThread->wait();
        m_stateLock.Reacquire(depth);
        delete m_recorderThread;
        m_recorderThread = nullptr;
    }
    ClearFlags(kFlagRecorderRunning);

    RecordingQuality *recq = nullptr;
    long long framesWritten = -1;
    if (m_recorder)
    {
        recq = m_recorder->GetRecordingQuality(m_curRecording);
        // Read before the recorder goes, so that the end of the recording
        // reports what was written.
        framesWritten = m_recorder->GetFramesWritten();

        HandOverMutexLocker lock(&m_stateLock);
        delete m_recorder;
        m_recorder = nullptr;
    }

    if (m_ringBuffer)
    {
        LOG(VB_FILE, LOG_INFO, LOC + "calling StopReads()");
        m_ringBuffer->StopReads();
    }

    if (m_curRecording)
    {
        if (request_flags & kFlagKillRec)
            m_curRecording->SetRecordingStatus(rsFailed);

        FinishedRecording(m_curRecording, recq, framesWritten);

        m_curRecording->MarkAsInUse(false, kRecorderInUseID);
        delete m_curRecording;
        m_curRecording = nullptr;
    }
    else
    {
        delete recq;
    }

    m_pauseNotify = true;

    if (DTVChannel *dtvchan = GetDTVChannel())
        dtvchan->EnterPowerSavingMode();
}

// ---- Automatic jobs.

QString load_profile(const QString &cardtype, LiveTVChain *tvchain,
                     RecordingInfo *rec, RecordingProfile &profile)
{
    QString profileName = "Live TV";
    if (!tvchain && rec)
    {
        if (RecordingRule *rule = rec->GetRecordingRule())
            profileName = rule->m_recProfile;
    }

    if (!profile.loadByType(profileName, cardtype))
    {
        profileName = "Default";
        profile.loadByType(profileName, cardtype);
    }

    LOG(VB_RECORD, LOG_INFO, QString("Using profile '%1' to record")
                                 .arg(profileName));

    return profileName;
}

int prepare_auto_run_jobs(RecordingInfo *rec, RecordingProfile &profile,
                          bool on_host, bool transcode_first, bool flag_early)
{
    if (!rec)
        return 0;

    int jobs = kJobNone;
    JobQueue::AddJobsToMask(rec->GetAutoRunJobs(), jobs);

    if (rec->IsCommercialFree())
        JobQueue::RemoveJobsFromMask(kJobCommFlag, jobs);

    const std::optional<QString> autoTrans = profile.byName("autotranscode");
    if (!autoTrans || autoTrans->toInt() == 0)
        JobQueue::RemoveJobsFromMask(kJobTranscode, jobs);

    const QString host = on_host ? gCoreContext->GetHostName() : QString("");

    // Both run while the recording is made.
    if (JobQueue::JobIsInMask(kJobMetadata, jobs))
    {
        JobQueue::QueueJob(kJobMetadata, rec->GetChanID(),
                           rec->GetRecordingStartTime(), "", "", host,
                           kJobFlagLiveRecording, kJobStatusQueued, QDateTime());
        JobQueue::RemoveJobsFromMask(kJobMetadata, jobs);
    }

    if (JobQueue::JobIsInMask(kJobCommFlag, jobs) && flag_early &&
        (JobQueue::JobIsNotInMask(kJobTranscode, jobs) || !transcode_first))
    {
        JobQueue::QueueJob(kJobCommFlag, rec->GetChanID(),
                           rec->GetRecordingStartTime(), "", "", host,
                           kJobFlagLiveRecording, kJobStatusQueued, QDateTime());
        JobQueue::RemoveJobsFromMask(kJobCommFlag, jobs);
    }

    return jobs;
}

void TVRec::InitAutoRunJobs(RecordingInfo *rec, AutoRunInitType t,
                            RecordingProfile *recpro, int line)
{
    if (!rec)
        return;

    const QString key = rec->MakeUniqueKey();
    if (t == kAutoRunNone)
    {
        m_autoRunJobs[key] = 0;
    }
    else
    {
        RecordingProfile profile;
        if (!recpro)
        {
            load_profile(m_generalOptions.cardType, nullptr, rec, profile);
            recpro = &profile;
        }
        m_autoRunJobs[key] = prepare_auto_run_jobs(
            rec, *recpro, m_jobsOnRecordHost, m_transcodeFirst, m_earlyCommFlag);
    }

    LOG(VB_JOBQUEUE, LOG_INFO, QString("InitAutoRunJobs for %1, line %2 -> 0x%3")
        .arg(key).arg(line).arg(m_autoRunJobs[key], 0, 16));
}
