#include "calllog.h"

void CallLog::Record(const QString &call)
{
    QMutexLocker locker(&m_lock);
    m_calls << call;
}

QStringList CallLog::Calls(void) const
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}

void CallLog::Clear(void)
{
    QMutexLocker locker(&m_lock);
    m_calls.clear();
}
