// The recorder controller's tuning state machine: one queued request per
// pass of the event loop, the teardown of what it makes obsolete, the
// tune itself, the wait for signal lock and tables, and the start or
// restart of the recorder.

#include "tvrec.h"

#include <QCoreApplication>
#include <QThread>

#include "cardutil.h"
#include "channelutil.h"
#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "eitscanner.h"
#include "events/zorvevent.h"
#include "livetvchain.h"
#include "logging/zorvlogging.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/mpegstreamdata.h"
#include "recorders/channelbase.h"
#include "recorders/dtvchannel.h"
#include "recorders/dtvrecorder.h"
#include "recorders/dtvsignalmonitor.h"
#include "recorders/recorderbase.h"
#include "recorders/signalmonitor.h"
#include "recordinginfo.h"
#include "recordingprofile.h"
#include "recordingrule.h"
#include "ringbuffer.h"
#include "threads/mthread.h"
#include "threads/zorvtimer.h"
#include "tvrec_p.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

namespace
{

QString RecordingText(const ProgramInfo *pi)
{
    if (!pi)
        return QString("NULL");
    return QString("Recording: %1 %2 %3 %4")
        .arg(pi->GetTitle()).arg(pi->GetChanID())
        .arg(iso_time(pi->GetRecordingStartTime()),
             iso_time(pi->GetRecordingEndTime()));
}

// The bits of a request that ask for a tune.
constexpr uint kTuneFlags = TVRec::kFlagLiveTV | TVRec::kFlagRecording |
                            TVRec::kFlagAntennaAdjust | TVRec::kFlagEITScan;

} // namespace

void TVRec::HandleTuning(void)
{
    if (!m_tuningRequests.empty())
    {
        TuningRequest request = m_tuningRequests.front();
        LOG(VB_RECORD, LOG_INFO, LOC + "HandleTuning Request: " +
                                     request.toString());

        QString input;
        request.channel = TuningGetChanNum(request, input);
        request.input = input;

        if (TuningOnSameMultiplex(request))
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "On same multiplex");

        TuningShutdowns(request);

        // Requests queued while the shutdowns had the lock handed over
        // stay behind this one.
        m_tuningRequests.pop_front();

        if (request.flags & kTuneFlags)
        {
            if (m_recorder)
            {
                LOG(VB_RECORD, LOG_INFO, LOC + "Waiting for recorder pause..");
                SetFlags(kFlagWaitingForRecPause);
            }
            else
            {
                LOG(VB_RECORD, LOG_INFO, LOC +
                    "No recorder yet, calling TuningFrequency");
                TuningFrequency(request);
            }
        }
        m_lastTuningRequest = request;
    }

    if (HasFlags(kFlagWaitingForRecPause))
    {
        // A recorder that went away meanwhile holds nothing up.
        if (m_recorder && !m_recorder->IsPaused())
            return;

        ClearFlags(kFlagWaitingForRecPause);
        LOG(VB_RECORD, LOG_INFO, LOC +
            "Recorder paused, calling TuningFrequency");
        TuningFrequency(m_lastTuningRequest);
    }

    MPEGStreamData *streamData = nullptr;
    if (HasFlags(kFlagWaitingForSignal))
    {
        streamData = TuningSignalCheck();
        if (!streamData)
            return;
    }

    if (!HasFlags(kFlagNeedToStartRecorder))
        return;

    if (m_recorder)
        TuningRestartRecorder();
    else
        TuningNewRecorder(streamData);

    if (m_channel)
        m_channel->StoreInputChannels();
}

QString TVRec::TuningGetChanNum(const TuningRequest &request,
                                QString &input) const
{
    QString channum;

    if (request.program)
    {
        request.program->QueryTuningInfo(channum, input);
        return channum;
    }

    channum = request.channel;
    input = request.input;

    if (channum.isEmpty() && (request.flags & kFlagLiveTV))
    {
        if (!m_liveTVStartChannel.isEmpty())
        {
            channum = m_liveTVStartChannel;
        }
        else
        {
            input = CardUtil::GetStartInput(m_cardId);
            channum = GetStartChannel(m_cardId, input);
        }
    }

    if ((request.flags & kFlagLiveTV) && m_channel)
        m_channel->Init(input, channum, false);

    if (m_channel && !channum.isEmpty() && channum.contains("NextChannel"))
    {
        // "NextChannel <direction>"
        const int dir = channum.mid(12).toInt();
        const uint chanid = m_channel->GetNextChannel(
            0, static_cast<ChannelChangeDirection>(dir));
        channum = ChannelUtil::GetChanNum(static_cast<int>(chanid));
    }

    return channum;
}

bool TVRec::TuningOnSameMultiplex(TuningRequest &request)
{
    if ((request.flags & kFlagAntennaAdjust) || request.input.isEmpty() ||
        !GetDTVRecorder() || m_signalMonitor || !m_channel ||
        !m_channel->IsOpen())
    {
        return false;
    }

    const uint sourceid = m_channel->GetCurrentSourceID();
    const QString oldchannum = m_channel->GetCurrentName();
    const QString newchannum = request.channel;

    if (!ChannelUtil::IsOnSameMultiplex(sourceid, newchannum, oldchannum))
        return false;

    MPEGStreamData *mpeg = GetDTVRecorder()->GetStreamData();
    auto *atsc = dynamic_cast<ATSCStreamData *>(mpeg);

    if (atsc)
    {
        uint major = 0;
        uint minor = 0;
        ChannelUtil::GetATSCChannel(sourceid, newchannum, major, minor);

        if (minor && atsc->HasChannel(major, minor))
        {
            request.majorChannel = major;
            request.minorChannel = minor;
            return true;
        }
    }

    if (mpeg)
    {
        const int progNum = ChannelUtil::GetProgramNumber(sourceid, newchannum);
        if (progNum >= 0 && mpeg->HasProgram(static_cast<uint>(progNum)))
        {
            request.programNumber = progNum;
            return true;
        }
    }

    return false;
}

uint TVRec::TuningCheckForHWChange(const TuningRequest &request,
                                   QString &channum, QString &inputname)
{
    if (!m_channel)
        return 0;

    channum = request.channel;
    inputname = request.input;

    if (request.program)
        request.program->QueryTuningInfo(channum, inputname);

    if (!channum.isEmpty() && inputname.isEmpty())
        m_channel->CheckChannel(channum, inputname);

    uint curCardID = 0;
    uint newCardID = 0;
    if (!inputname.isEmpty())
    {
        curCardID = m_channel->GetInputCardID(m_channel->GetCurrentInputNum());
        newCardID = m_channel->GetInputCardID(
            m_channel->GetInputByName(inputname));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("HW Tuner: %1->%2")
                                            .arg(curCardID).arg(newCardID));
    }

    if (curCardID != newCardID)
    {
        if (channum.isEmpty())
            channum = GetStartChannel(newCardID, inputname);
        return newCardID;
    }

    return 0;
}

void TVRec::TuningShutdowns(const TuningRequest &request)
{
    QString channum;
    QString inputname;
    const uint newCardID = TuningCheckForHWChange(request, channum, inputname);

    if (m_eitScanner && !(request.flags & kFlagEITScan) &&
        HasFlags(kFlagEITScannerRunning))
    {
        m_eitScanner->StopActiveScan();
        ClearFlags(kFlagEITScannerRunning);
    }

    if (m_eitScanner && !request.IsOnSameMultiplex())
        m_eitScanner->StopPassiveScan();

    if (HasFlags(kFlagSignalMonitorRunning))
    {
        MPEGStreamData *sd = nullptr;
        if (DTVSignalMonitor *dtvMon = GetDTVSignalMonitor())
            sd = dtvMon->GetStreamData();
        TeardownSignalMonitor();
        ClearFlags(kFlagSignalMonitorRunning);

        // Stream data the recorder does not own went with the monitor.
        if (sd && (!GetDTVRecorder() || sd != GetDTVRecorder()->GetStreamData()))
            delete sd;
    }
    if (HasFlags(kFlagWaitingForSignal))
        ClearFlags(kFlagWaitingForSignal);

    if (newCardID || (request.flags & kFlagNoRec))
    {
        if (HasFlags(kFlagDummyRecorderRunning))
        {
            FinishedRecording(m_curRecording, nullptr);
            ClearFlags(kFlagDummyRecorderRunning);
            if (m_curRecording)
                m_curRecording->MarkAsInUse(false, kRecorderInUseID);
        }

        if (HasFlags(kFlagRecorderRunning) ||
            (m_curRecording && m_curRecording->GetRecordingStatus() == rsFailed))
        {
            // The recorder's thread may need the state lock to finish.
            const int depth = m_stateLock.ReleaseAll();
            TeardownRecorder(request.flags);
            m_stateLock.Reacquire(depth);
            ClearFlags(kFlagRecorderRunning);
        }

        CloseChannel();
    }

    if (newCardID)
    {
        LOG(VB_GENERAL, LOG_INFO, "Recreating channel...");
        if (m_channel)
            m_channel->Close();
        delete m_channel;
        m_channel = nullptr;

        GetDevices(newCardID, m_generalOptions, m_dvbOptions,
                   m_fireWireOptions);
        CreateChannel(channum, false);
    }

    if (m_ringBuffer && (request.flags & kFlagKillRingBuffer))
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "Tearing down RingBuffer");
        SetRingBuffer(nullptr);
    }

    ClearFlags(kFlagPendingActions);
}

void TVRec::TuningFrequency(const TuningRequest &request)
{
    if (DTVChannel *dtvchan = GetDTVChannel())
    {
        MPEGStreamData *mpeg = nullptr;
        if (GetDTVRecorder())
            mpeg = GetDTVRecorder()->GetStreamData();

        const QString tuningmode = HasFlags(kFlagEITScannerRunning)
            ? dtvchan->GetSIStandard()
            : dtvchan->GetSuggestedTuningMode(
                  GetState() == kState_WatchingLiveTV);
        dtvchan->SetTuningMode(tuningmode);

        if (request.minorChannel && (tuningmode == "atsc"))
        {
            m_channel->SetChannelByString(request.channel);

            if (auto *atsc = dynamic_cast<ATSCStreamData *>(mpeg))
            {
                atsc->SetDesiredChannel(static_cast<int>(request.majorChannel),
                                        static_cast<int>(request.minorChannel));
            }
        }
        else if (request.programNumber >= 0)
        {
            m_channel->SetChannelByString(request.channel);

            if (mpeg)
                mpeg->SetDesiredProgram(request.programNumber);
        }
    }

    if (request.IsOnSameMultiplex())
    {
        dispatch_event(QString("SIGNAL %1").arg(m_cardId),
                 QStringList() << "message"
                               << QCoreApplication::translate(
                                      "(Common)", "On known multiplex..."));
        SetFlags(kFlagNeedToStartRecorder);
        return;
    }

    const QString input = request.input;
    const QString channum = request.channel;

    bool ok = false;
    if (m_channel)
    {
        m_channel->Open();
        if (!channum.isEmpty())
        {
            if (!input.isEmpty())
                ok = m_channel->SwitchToInput(input, channum);
            else
                ok = m_channel->SetChannelByString(channum);
        }
    }
    else
    {
        ok = true;
    }

    if (!ok)
    {
        if ((request.flags & kFlagLiveTV) && (request.flags & kFlagEITScan))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString("Failed to set channel to %1.")
                                               .arg(channum));
            return;
        }

        if (m_curRecording)
            m_curRecording->SetRecordingStatus(rsFailed);

        LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                "Failed to set channel to %1. Reverting to kState_None")
            .arg(channum));
        if (m_state != kState_None)
            ChangeState(kState_None);
        else
            m_tuningRequests.emplace_back(kFlagKillRec);
        return;
    }

    const bool livetv = (request.flags & kFlagLiveTV) != 0;
    const bool antadj = (request.flags & kFlagAntennaAdjust) != 0;
    const bool use_sm = SignalMonitor::IsMonitorRequired(m_generalOptions.cardType);
    const bool use_dr = use_sm && (livetv || antadj);

    // While the signal is awaited, live TV runs on a file of its own that
    // a dummy recorder stands behind.
    if (use_dr)
    {
        RecordingInfo *tmp = m_pseudoLiveTVRecording;
        m_pseudoLiveTVRecording = nullptr;

        if (m_tvChain)
            m_tvChain->SetCardType("DUMMY");

        bool rb_ok = false;
        if (m_ringBuffer)
            rb_ok = SwitchLiveTVRingBuffer(channum, true, false);
        else
            rb_ok = CreateLiveTVRingBuffer(channum);

        m_pseudoLiveTVRecording = tmp;

        if (m_tvChain)
            m_tvChain->SetCardType(m_generalOptions.cardType);

        if (!rb_ok)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create RingBuffer 1");
            return;
        }
    }

    if (use_sm)
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "Starting Signal Monitor");
        bool error = false;
        if (!SetupSignalMonitor(!antadj, (request.flags & kFlagEITScan) != 0,
                                livetv || antadj))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to setup signal monitor");
            delete m_signalMonitor;
            m_signalMonitor = nullptr;

            // Later steps treat the monitor as running.
            SetFlags(kFlagSignalMonitorRunning);
            ClearFlags(kFlagWaitingForSignal);
            error = true;
        }

        if (m_signalMonitor)
        {
            if (request.flags & kFlagEITScan)
            {
                if (DTVSignalMonitor *dtvMon = GetDTVSignalMonitor())
                {
                    if (dtvMon->GetStreamData())
                        dtvMon->GetStreamData()->SetVideoStreamsRequired(0);
                    dtvMon->IgnoreEncrypted(true);
                }
            }

            SetFlags(kFlagSignalMonitorRunning);
            ClearFlags(kFlagWaitingForSignal);
            if (!antadj)
            {
                QDateTime expire = Now();
                if (m_curRecording &&
                    m_curRecording->GetScheduledStartTime() > expire)
                {
                    expire = m_curRecording->GetScheduledStartTime();
                }
                m_signalDeadline = expire.addMSecs(
                    2 * static_cast<qint64>(m_generalOptions.channelTimeout));
                SetFlags(kFlagWaitingForSignal);
            }
        }

        if (use_dr && m_ringBuffer)
        {
            if (m_recorder)
                m_recorder->SetRingBuffer(nullptr);
            SetFlags(kFlagDummyRecorderRunning);
            LOG(VB_RECORD, LOG_INFO, "DummyDTVRecorder -- started");
            SetFlags(kFlagRingBufferReady);
        }

        if (error)
            return;
    }

    ClearFlags(kFlagNeedToStartRecorder);
    if ((request.flags & kFlagRec) && !antadj)
        SetFlags(kFlagNeedToStartRecorder);
}

MPEGStreamData *TVRec::TuningSignalCheck(void)
{
    RecStatusTypes newRecStatus = rsRecording;

    const bool errored = m_signalMonitor && m_signalMonitor->HasError();
    if (m_signalMonitor && m_signalMonitor->IsAllGood())
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "TuningSignalCheck: Have a good signal");
    }
    else if (!m_signalMonitor || errored || Now() > m_signalDeadline)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "TuningSignalCheck: SignalMonitor " +
            (errored || !m_signalMonitor ? "failed" : "timed out"));

        ClearFlags(kFlagNeedToStartRecorder);
        newRecStatus = rsFailed;

        if (m_eitScanner && HasFlags(kFlagEITScannerRunning))
        {
            m_eitScanner->StopActiveScan();
            ClearFlags(kFlagEITScannerRunning);
        }
    }
    else
    {
        LOG(VB_RECORD, LOG_INFO, LOC +
            QString("TuningSignalCheck: Still waiting.  Will timeout @ %1")
                .arg(m_signalDeadline.toLocalTime().toString("hh:mm:ss.zzz")));
        return nullptr;
    }

    SetRecordingStatus(newRecStatus, __LINE__);

    if (m_curRecording)
    {
        m_curRecording->SetRecordingStatus(newRecStatus);
        dispatch_event(QString("UPDATE_RECORDING_STATUS %1 %2 %3 %4 %5")
                     .arg(m_curRecording->GetCardID())
                     .arg(m_curRecording->GetChanID())
                     .arg(iso_time(m_curRecording->GetScheduledStartTime()))
                     .arg(static_cast<int>(newRecStatus))
                     .arg(iso_time(m_curRecording->GetRecordingEndTime())));
    }

    MPEGStreamData *streamData = nullptr;
    if (DTVSignalMonitor *dtvMon = GetDTVSignalMonitor())
        streamData = dtvMon->GetStreamData();

    if (!HasFlags(kFlagEITScannerRunning))
    {
        TeardownSignalMonitor();
        ClearFlags(kFlagSignalMonitorRunning);
    }
    ClearFlags(kFlagWaitingForSignal);

    if (!streamData)
        return nullptr;

    if (auto *dvb = dynamic_cast<DVBStreamData *>(streamData))
        dvb->SetDishNetEIT(is_dishnet_eit(m_cardId));

    bool scanTookIt = false;
    if (!get_use_eit(GetCaptureCardNum()))
    {
        LOG(VB_EIT, LOG_INFO, LOC +
            "EIT scanning disabled for all sources on this card.");
    }
    else if (m_eitScanner)
    {
        m_eitScanner->StartPassiveScan(m_channel, streamData);
        scanTookIt = true;
    }

    // No recorder takes the stream data of a failed wait: unless the guide
    // scan reads it, or a running recorder owns it, it would be lost.
    if (newRecStatus == rsFailed)
    {
        const bool recorderOwnsIt =
            GetDTVRecorder() && GetDTVRecorder()->GetStreamData() == streamData;
        if (!scanTookIt && !recorderOwnsIt && !m_signalMonitor)
            delete streamData;
        return nullptr;
    }

    return streamData;
}

void TVRec::TuningNewRecorder(MPEGStreamData *streamData)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Starting Recorder");

    bool had_dummyrec = false;
    if (HasFlags(kFlagDummyRecorderRunning))
    {
        FinishedRecording(m_curRecording, nullptr);
        ClearFlags(kFlagDummyRecorderRunning);
        if (m_curRecording)
            m_curRecording->MarkAsInUse(false, kRecorderInUseID);
        had_dummyrec = true;
    }

    RecordingInfo *rec = m_lastTuningRequest.program;

    RecordingProfile profile;
    load_profile(m_generalOptions.cardType, m_tvChain, rec, profile);

    // The stream data goes to the recorder; on a way out without one it
    // is freed here, unless a monitor or the guide scanner still reads it.
    auto failed = [&](void)
    {
        if (streamData && !m_eitScanner &&
            (!GetDTVSignalMonitor() ||
             GetDTVSignalMonitor()->GetStreamData() != streamData))
        {
            delete streamData;
        }
        ChangeState(kState_None);
    };

    if (m_tvChain)
    {
        const QString channum =
            m_channel ? m_channel->GetCurrentName() : QString();
        bool ok = false;
        if (m_ringBuffer)
        {
            ok = SwitchLiveTVRingBuffer(channum, true,
                                        !had_dummyrec && m_recorder);
        }
        else
        {
            ok = CreateLiveTVRingBuffer(channum);
            if (ok)
                SetFlags(kFlagRingBufferReady);
        }

        if (!ok)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create RingBuffer 2");
            failed();
            return;
        }
        rec = m_curRecording;
    }

    if (m_lastTuningRequest.flags & kFlagRecording)
    {
        const bool write = m_generalOptions.cardType != "IMPORT";
        const QString path = rec ? rec->GetPathname() : QString();
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("rec->GetPathname(): '%1'")
                                            .arg(path));

        SetRingBuffer(RingBuffer::Create(path, write, true,
                                         RingBuffer::kDefaultOpenTimeout,
                                         false));
        if (!m_ringBuffer->IsOpen() && write)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("RingBuffer '%1' not open...").arg(path));
            SetRingBuffer(nullptr);
            ClearFlags(kFlagPendingActions);
            failed();
            return;
        }
    }

    if (!m_ringBuffer)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                "Failed to start recorder!  ringBuffer is NULL\n"
                "\t\t\t\t  Tuning request was %1\n")
            .arg(m_lastTuningRequest.toString()));

        if (HasFlags(kFlagLiveTV))
            dispatch_event(QString("QUIT_LIVETV %1").arg(m_cardId));
        failed();
        return;
    }

    const bool mjpeg = m_generalOptions.cardType == "MJPEG";
    if (m_channel && mjpeg)
        m_channel->Close();

    m_recorder = RecorderBase::CreateRecorder(this, m_channel, profile,
                                              m_generalOptions, m_dvbOptions);
    if (m_recorder)
    {
        m_recorder->SetRingBuffer(m_ringBuffer);
        m_recorder->Initialize();
        if (m_recorder->IsErrored())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to initialize recorder!");
            delete m_recorder;
            m_recorder = nullptr;
        }
    }

    if (!m_recorder)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                "Failed to start recorder!\n"
                "\t\t\t\t  Tuning request was %1\n")
            .arg(m_lastTuningRequest.toString()));

        if (HasFlags(kFlagLiveTV))
            dispatch_event(QString("QUIT_LIVETV %1").arg(m_cardId));
        TeardownRecorder(kFlagKillRec);
        failed();
        return;
    }

    if (DTVRecorder *dtvRec = GetDTVRecorder())
    {
        if (streamData)
        {
            if (const auto type = profile.byName("recordingtype"))
                streamData->SetRecordingType(*type);
            dtvRec->SetStreamData(streamData);
            streamData = nullptr;
        }
    }

    if (m_channel && mjpeg)
        m_channel->Open();

    if (rec)
        m_recorder->SetRecording(rec);

    if (m_channel)
    {
        SetVideoFiltersForChannel(m_channel->GetCurrentSourceID(),
                                  m_channel->GetCurrentName());
    }

    if (m_recorderThread)
    {
        m_recorderThread->wait();
        delete m_recorderThread;
    }
    m_recorderThread = new MThread("RecThread", m_recorder);
    m_recorderThread->start(QThread::InheritPriority);

    // The recorder may use the controller while it starts. A recorder that
    // neither records nor fails must not hold the card for ever.
    const qint64 limit = 2 * static_cast<qint64>(m_generalOptions.channelTimeout);
    bool started = false;
    bool timedOut = false;
    {
        const int depth = m_stateLock.ReleaseAll();
        ZorvTimer timer;
        timer.start();
        while (true)
        {
            if (m_recorder->IsRecording() || m_recorder->IsErrored())
            {
                started = true;
                break;
            }
            if (!HasFlags(kFlagRunMainLoop))
                break;
            if (timer.elapsed() > limit)
            {
                timedOut = true;
                break;
            }
            QThread::usleep(5000);
        }
        m_stateLock.Reacquire(depth);
    }

    if (!started)
    {
        if (timedOut)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                    "Recorder did not start recording within %1 ms")
                .arg(limit));
        }
        if (HasFlags(kFlagLiveTV))
            dispatch_event(QString("QUIT_LIVETV %1").arg(m_cardId));
        // Marked running so that the teardown stops and joins its thread.
        SetFlags(kFlagRecorderRunning);
        TeardownRecorder(kFlagKillRec);
        failed();
        return;
    }

    SetFlags(kFlagRecorderRunning | kFlagRingBufferReady);
    ClearFlags(kFlagNeedToStartRecorder);
}

void TVRec::TuningRestartRecorder(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Restarting Recorder");

    bool had_dummyrec = false;

    if (m_curRecording)
    {
        FinishedRecording(m_curRecording, nullptr);
        m_curRecording->MarkAsInUse(false, kRecorderInUseID);
    }

    if (HasFlags(kFlagDummyRecorderRunning))
    {
        ClearFlags(kFlagDummyRecorderRunning);
        had_dummyrec = true;
    }

    SwitchLiveTVRingBuffer(m_channel ? m_channel->GetCurrentName() : QString(),
                           true, !had_dummyrec);

    if (had_dummyrec)
    {
        m_recorder->SetRingBuffer(m_ringBuffer);
        ProgramInfo *progInfo = m_tvChain ? m_tvChain->GetProgramAt(-1)
                                          : nullptr;
        if (progInfo)
        {
            RecordingInfo recinfo(*progInfo);
            recinfo.SetCardID(m_cardId);
            m_recorder->SetRecording(&recinfo);
            delete progInfo;
        }
    }
    m_recorder->Reset();
    m_recorder->Unpause();

    if (m_pseudoLiveTVRecording && m_curRecording)
    {
        ProgramInfo *last = m_tvChain ? m_tvChain->GetProgramAt(-1) : nullptr;
        LOG(VB_RECORD, LOG_INFO, LOC + "Pseudo LiveTV recording starting." +
            "\n\t\t\t" + RecordingText(m_pseudoLiveTVRecording) +
            "\n\t\t\t" + RecordingText(last));
        delete last;

        if (RecordingRule *rule = m_curRecording->GetRecordingRule())
        {
            m_curRecording->SaveAutoExpire(
                static_cast<AutoExpireTypes>(rule->GetAutoExpire()), false);
            m_curRecording->ApplyRecordRecGroupChange(rule->m_recGroup);
        }

        InitAutoRunJobs(m_curRecording, kAutoRunProfile, nullptr, __LINE__);
    }

    ClearFlags(kFlagNeedToStartRecorder);
}
