#include "threads/referencecounter.h"

#include "logging/zorvlogging.h"

ReferenceCounter::ReferenceCounter(const QString & /*debugName*/, bool logDebug)
    : m_logDebug(logDebug)
{
}

ReferenceCounter::~ReferenceCounter(void)
{
    // 0 is the normal end through DecrRef, 1 a sole holder deleting directly.
    if (m_referenceCount.fetchAndAddOrdered(0) > 1)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Object deleted with non-zero or one reference count!");
    }
}

int ReferenceCounter::IncrRef(void)
{
    int val = m_referenceCount.fetchAndAddOrdered(1) + 1;

    if (m_logDebug && VERBOSE_LEVEL_CHECK(VB_REFCOUNT, LOG_INFO))
    {
        LOG(VB_REFCOUNT, LOG_INFO, QString("(0x%2)::IncrRef() -> %3")
            .arg(reinterpret_cast<quintptr>(this), 0, 16).arg(val));
    }

    return val;
}

int ReferenceCounter::DecrRef(void)
{
    int val = m_referenceCount.fetchAndAddOrdered(-1) - 1;

    // Logged before the delete, while the address still means something.
    if (m_logDebug && VERBOSE_LEVEL_CHECK(VB_REFCOUNT, LOG_INFO))
    {
        LOG(VB_REFCOUNT, LOG_INFO, QString("(0x%2)::DecrRef() -> %3")
            .arg(reinterpret_cast<quintptr>(this), 0, 16).arg(val));
    }

    if (val == 0)
        LastReferenceGone();

    return val;
}
