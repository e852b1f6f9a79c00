#include "recorders/iptvrecorder.h"

#include <QThread>

#include "logging/zorvlogging.h"
#include "mpeg/mpegstreamdata.h"
#include "recorders/iptvchannel.h"
#include "tvrec.h"

#define LOC QString("IPTVRec: ")

IPTVRecorder::IPTVRecorder(TVRec *rec, IPTVChannel *channel)
    : DTVRecorder(rec), m_channel(channel)
{
}

IPTVRecorder::~IPTVRecorder()
{
    StopRecording();
    IPTVRecorder::Close();
}

bool IPTVRecorder::Open(void)
{
    if (m_open)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "Card already open");
        return true;
    }

    ResetForNewFile();
    LOG(VB_RECORD, LOG_INFO, LOC + "opened successfully");

    if (m_streamData && m_channel)
        m_channel->SetStreamData(m_streamData);

    m_open = true;
    return true;
}

void IPTVRecorder::Close(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Close()");
    if (m_channel)
        m_channel->SetStreamData(nullptr);
    m_open = false;
}

void IPTVRecorder::SetStreamData(MPEGStreamData *data)
{
    DTVRecorder::SetStreamData(data);
    if (m_open && !IsPaused(false) && m_channel)
        m_channel->SetStreamData(m_streamData);
}

void IPTVRecorder::StartNewFile(void)
{
    if (!m_streamData)
        return;
    // Every file begins with the program's tables.
    HandleSingleProgramPAT(m_streamData->PATSingleProgram(), true);
    HandleSingleProgramPMT(m_streamData->PMTSingleProgram(), true);
}

bool IPTVRecorder::PauseAndWait(int timeout)
{
    QMutexLocker locker(&m_pauseLock);
    if (m_requestPause)
    {
        if (!IsPaused(true))
        {
            if (m_channel)
                m_channel->SetStreamData(nullptr);
            m_paused = true;
            m_pauseWait.wakeAll();
            if (m_tvrec)
                m_tvrec->RecorderPaused();
        }
        m_unpauseWait.wait(&m_pauseLock, ulong(timeout));
    }

    if (!m_requestPause && IsPaused(true))
    {
        if (m_channel)
            m_channel->SetStreamData(m_streamData);
        m_paused = false;
        m_unpauseWait.wakeAll();
    }

    return IsPaused(true);
}

void IPTVRecorder::run(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "run -- begin");

    Open();

    {
        QMutexLocker locker(&m_pauseLock);
        m_requestRecording = true;
        m_recording = true;
        m_recordingWait.wakeAll();
    }

    StartNewFile();

    if (m_streamData)
    {
        m_streamData->AddAVListener(this);
        m_streamData->AddWritingListener(this);
    }

    while (IsRecordingRequested() && !IsErrored())
    {
        if (PauseAndWait(100))
            continue;

        if (!IsRecordingRequested())
            break;

        {
            QMutexLocker locker(&m_pauseLock);
            if (!m_requestRecording || m_requestPause)
                continue;
            m_unpauseWait.wait(&m_pauseLock, 100);
        }

        bool havePMT = false;
        {
            QMutexLocker locker(&m_pidLock);
            havePMT = m_inputPmt != nullptr;
        }
        if (!havePMT)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                "Recording will not commence until a PMT is set.");
            QThread::usleep(5000);
        }
    }

    LOG(VB_RECORD, LOG_INFO, LOC + "run -- ending...");

    if (m_streamData)
    {
        m_streamData->RemoveWritingListener(this);
        m_streamData->RemoveAVListener(this);
    }

    Close();
    FinishRecording();

    QMutexLocker locker(&m_pauseLock);
    m_recording = false;
    m_recordingWait.wakeAll();

    LOG(VB_RECORD, LOG_INFO, LOC + "run -- end");
}
