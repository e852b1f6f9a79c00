#include "threads/zorvsignalingtimer.h"

#include <QMutexLocker>

ZorvSignalingTimer::ZorvSignalingTimer(QObject *parent, const char *slot)
  : QObject(parent),
    MThread("SignalingTimer")
{
    connect(this, SIGNAL(timeout()), parent, slot, Qt::QueuedConnection);
}

ZorvSignalingTimer::~ZorvSignalingTimer()
{
    ZorvSignalingTimer::stop();
    wait();
}

void ZorvSignalingTimer::start(int msec)
{
    if (msec <= 0)
        return;

    // A running loop picks this up at its next wait.
    m_intervalMs = msec;

    QMutexLocker locker(&m_lock);
    if (m_threadActive)
        return;

    m_keepRunning = true;
    MThread::start(QThread::InheritPriority);

    // Return only once the loop runs, so that a stop() right after start()
    // finds an active thread to stop.
    while (m_keepRunning && !m_threadActive)
    {
        locker.unlock();
        MThread::usleep(10000);
        locker.relock();
    }
}

void ZorvSignalingTimer::stop(void)
{
    if (is_current_thread(this))
    {
        // The loop ends after this pass; a thread cannot wait for itself.
        m_keepRunning = false;
        return;
    }

    QMutexLocker locker(&m_lock);
    if (m_threadActive)
    {
        m_keepRunning = false;
        m_wake.wakeAll();
        locker.unlock();
        wait();
    }
}

void ZorvSignalingTimer::run(void)
{
    m_threadActive = true;
    RunProlog();
    while (m_keepRunning)
    {
        m_lock.lock();
        if (m_keepRunning)
        {
            auto ms = static_cast<unsigned long>(
                static_cast<quint32>(m_intervalMs & 0xFFFFFFFF));
            if (!m_wake.wait(&m_lock, ms))
            {
                // Unlocked while emitting so that a stop() from the slot's
                // side can take the lock.
                m_lock.unlock();
                emit timeout();
                m_lock.lock();
            }
        }
        m_lock.unlock();
    }
    RunEpilog();
    m_threadActive = false;
}
