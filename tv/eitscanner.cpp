#include "eitscanner.h"

#include "logging/zorvlogging.h"
#include "threads/mthread.h"

#define LOC QString("EITScanner[%1]: ").arg(m_cardnum)

EITScanner::EITScanner(uint cardnum)
    : m_cardnum(cardnum)
{
    setAutoDelete(false);
    m_thread = new MThread("EIT", this);
    m_thread->start(QThread::InheritPriority);
}

EITScanner::~EITScanner()
{
    {
        QMutexLocker locker(&m_lock);
        m_exit = true;
        m_wait.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
}

void EITScanner::run(void)
{
    QMutexLocker locker(&m_lock);
    while (!m_exit)
    {
        // Acknowledges a stopped active scan; scanning itself is not done.
        if (!m_activeScan && !m_activeScanStopped)
        {
            m_activeScanStopped = true;
            m_wait.wakeAll();
        }
        m_wait.wait(&m_lock, 1000);
    }
    m_activeScanStopped = true;
    m_wait.wakeAll();
}

void EITScanner::Record(const QString &call)
{
    m_calls << call;
}

void EITScanner::StartPassiveScan(ChannelBase *channel,
                                  MPEGStreamData *eitSource)
{
    QMutexLocker locker(&m_lock);
    m_channel = channel;
    m_eitSource = eitSource;
    Record("StartPassiveScan");
    LOG(VB_EIT, LOG_INFO, LOC + "Started passive scan.");
}

void EITScanner::StopPassiveScan(void)
{
    QMutexLocker locker(&m_lock);
    m_channel = nullptr;
    m_eitSource = nullptr;
    Record("StopPassiveScan");
}

void EITScanner::StartActiveScan(TVRec *rec, uint max_seconds_per_source)
{
    QMutexLocker locker(&m_lock);
    m_rec = rec;
    m_activeScan = true;
    m_activeScanStopped = false;
    Record(QString("StartActiveScan %1").arg(max_seconds_per_source));
    m_wait.wakeAll();
}

void EITScanner::StopActiveScan(void)
{
    QMutexLocker locker(&m_lock);
    Record("StopActiveScan");
    m_activeScan = false;
    m_rec = nullptr;
    m_wait.wakeAll();
    while (!m_activeScanStopped && !m_exit)
        m_wait.wait(&m_lock, 100);
}

QStringList EITScanner::GetCalls(void) const
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}
