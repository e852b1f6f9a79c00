#include "handovermutex.h"

void HandOverMutex::lock(void)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    if (m_owner.load() == self)
    {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_owner.store(self);
    m_depth = 1;
}

bool HandOverMutex::tryLock(void)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    if (m_owner.load() == self)
    {
        ++m_depth;
        return true;
    }
    if (!m_mutex.tryLock())
        return false;
    m_owner.store(self);
    m_depth = 1;
    return true;
}

void HandOverMutex::unlock(void)
{
    if (!IsHeldByCurrentThread())
        return;
    if (--m_depth > 0)
        return;
    m_owner.store(nullptr);
    m_mutex.unlock();
}

bool HandOverMutex::IsHeldByCurrentThread(void) const
{
    return m_owner.load() == QThread::currentThreadId();
}

int HandOverMutex::Depth(void) const
{
    return IsHeldByCurrentThread() ? m_depth : 0;
}

int HandOverMutex::ReleaseAll(void)
{
    if (!IsHeldByCurrentThread())
        return 0;
    const int depth = m_depth;
    m_depth = 0;
    m_owner.store(nullptr);
    m_mutex.unlock();
    return depth;
}

void HandOverMutex::Reacquire(int depth)
{
    if (depth <= 0)
        return;
    m_mutex.lock();
    m_owner.store(QThread::currentThreadId());
    m_depth = depth;
}
