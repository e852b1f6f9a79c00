#include "recorders/iptvchannel.h"

#include <QTimerEvent>

#include "logging/zorvlogging.h"
#include "recorders/hlsstreamhandler.h"
#include "recorders/iptvstreamhandler.h"

#define LOC Loc()

namespace
{
QString Hex(const void *p)
{
    return QString::number(reinterpret_cast<quintptr>(p), 16);
}
} // namespace

IPTVChannel::IPTVChannel(TVRec *parent, const QString & /*videodev*/)
    : DTVChannel(parent)
{
    m_timerId = startTimer(kReleaseTickMs);
    LOG(VB_CHANNEL, LOG_INFO, LOC + "ctor");
}

IPTVChannel::~IPTVChannel()
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "dtor");
    Close();
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
}

QString IPTVChannel::Loc(void) const
{
    return QString("IPTVChan[%1]: ").arg(GetCardID());
}

bool IPTVChannel::Open(void)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Open()");

    if (IsOpen())
        return true;

    QMutexLocker locker(&m_streamLock);
    if (!InitializeInputs())
    {
        locker.unlock();
        Close();
        return false;
    }

    if (m_streamData)
        SetStreamDataInternal(m_streamData, true);

    m_open = true;
    return true;
}

void IPTVChannel::Close(void)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Close()");
    QMutexLocker locker(&m_streamLock);
    ReleaseStreamHandler();
    m_open = false;
}

bool IPTVChannel::IsOpen(void) const
{
    QMutexLocker locker(&m_streamLock);
    LOG(VB_CHANNEL, LOG_DEBUG, LOC + QString("IsOpen(%1)")
        .arg(m_lastTuning.GetDeviceNameForLog()));
    return m_open;
}

void IPTVChannel::SetStreamData(MPEGStreamData *data)
{
    QMutexLocker locker(&m_streamLock);
    SetStreamDataInternal(data, false);
}

void IPTVChannel::SetStreamDataInternal(MPEGStreamData *data, bool closeAtOnce)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC +
        QString("SetStreamData(0x%1) StreamHandler(0x%2) Close(%3)")
        .arg(Hex(data), Hex(m_streamHandler)).arg(int(closeAtOnce)));

    if (data == m_streamData && (m_streamHandler || !data))
        return;

    if (m_streamHandler)
    {
        m_releasePending = false;
        if (m_streamData)
            m_streamHandler->RemoveListener(m_streamData);

        if (data)
        {
            m_streamHandler->AddListener(data, false, false, QString());
        }
        else if (closeAtOnce)
        {
            ReleaseStreamHandler();
        }
        else
        {
            LOG(VB_CHANNEL, LOG_DEBUG, LOC +
                QString("Scheduling for deletion: StreamHandler(0x%1)")
                .arg(Hex(m_streamHandler)));
            m_releaseCountdown = 1;
            m_releasePending = true;
        }
    }
    else if (data)
    {
        AcquireStreamHandler();
        if (m_streamHandler)
            m_streamHandler->AddListener(data, false, false, QString());
    }

    m_streamData = data;
}

void IPTVChannel::AcquireStreamHandler(void)
{
    if (m_lastTuning.IsHLS())
        m_streamHandler = HLSStreamHandler::Get(m_lastTuning);
    else
        m_streamHandler = IPTVStreamHandler::Get(m_lastTuning);
}

void IPTVChannel::ReleaseStreamHandler(void)
{
    m_releasePending = false;
    if (!m_streamHandler)
        return;

    if (m_streamData)
        m_streamHandler->RemoveListener(m_streamData);

    if (auto *hls = dynamic_cast<HLSStreamHandler *>(m_streamHandler))
    {
        HLSStreamHandler::Return(hls);
        m_streamHandler = hls;
    }
    else
    {
        IPTVStreamHandler::Return(m_streamHandler);
    }
}

void IPTVChannel::timerEvent(QTimerEvent * /*event*/)
{
    QMutexLocker locker(&m_streamLock);
    if (!m_releasePending)
        return;
    if (m_releaseCountdown-- == 0)
    {
        LOG(VB_CHANNEL, LOG_INFO, LOC + "timerEvent()");
        ReleaseStreamHandler();
    }
}

bool IPTVChannel::Tune(const IPTVTuningData &tuning)
{
    QMutexLocker locker(&m_streamLock);

    const QString name = tuning.GetDeviceNameForLog();
    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("Tune(%1)").arg(name));

    if (!tuning.IsValid())
    {
        LOG(VB_CHANNEL, LOG_ERR, LOC + QString("Invalid tuning info %1")
            .arg(name));
        return false;
    }

    if (tuning == m_lastTuning)
    {
        LOG(VB_CHANNEL, LOG_DEBUG, LOC + QString("Already tuned to %1")
            .arg(name));
        return true;
    }

    m_lastTuning = tuning;

    if (!m_firstTune)
    {
        MPEGStreamData *attached = m_streamData;
        ReleaseStreamHandler();
        if (attached)
            SetStreamDataInternal(attached, true);
        else
            AcquireStreamHandler();
    }

    m_firstTune = false;
    return true;
}
